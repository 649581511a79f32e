/*
 * Builds the web addresses the voice scenes open, one function per kind of page. Each spoken value
 * goes through component before it is appended, so it lands in the URL as a single percent-encoded
 * query or path value. Lookups by site or media name compare the exact spoken name with fixed
 * lists. The video and news lookups give an empty string for a name they do not know, while the
 * shopping lookup falls back to one default search. isWebUrl is a separate check that an address
 * is an absolute http or https URL.
 */
#include "control/SceneUrls.h"

#include <algorithm>

#include "core/FormEncoding.h"

namespace SceneUrls {

std::string component(const std::string& value) {
  return FormEncoding::percentEncode(value);
}

std::string generalSearch(const std::string& words) {
  return "https://www.baidu.com/s?ie=utf-8&tn=32210824_69_xqy_rm&wd=" + component(words);
}

std::string calendarSearch() {
  // The fixed search word is encoded on each call, like any spoken value.
  return "https://www.baidu.com/s?ie=utf-8&wd=" + component("日历");
}

std::string baiduHome() {
  return "https://www.baidu.com/";
}

std::string musicSearch(const std::string& query) {
  return "https://y.qq.com/n/ryqq/search?w=" + component(query) + "&t=song&remoteplace=txt.yqq.top";
}

std::string videoSearch(const std::string& platform, const std::string& video) {
  const std::string v = component(video);
  if (platform == "爱奇艺" || platform == "爱奇艺视频") return "https://so.iqiyi.com/so/q_" + v;
  if (platform == "优酷" || platform == "优酷视频") {
    return "https://so.youku.com/search_video/q_" + v;
  }
  if (platform == "腾讯" || platform == "腾讯视频") return "https://v.qq.com/x/search/?q=" + v;
  if (platform == "搜狐" || platform == "搜狐视频") {
    return "https://so.tv.sohu.com/mts?box=1&wd=" + v;
  }
  if (platform == "B站" || platform == "哔哩哔哩") {
    return "https://search.bilibili.com/all?&search_source=1&keyword=" + v;
  }
  // An unknown platform, or a known one said with any other wording, yields an empty string.
  return {};
}

std::string shoppingSearch(const std::string& website, const std::string& commodity) {
  const std::string c = component(commodity);
  if (website == "淘宝") {
    return "https://uland.taobao.com/sem/tbsearch?refpid=mm_26632258_3504122_32538762&keyword=" + c;
  }
  if (website == "天猫") return "https://list.tmall.com/search_product.htm?q=" + c;
  if (website == "唯品会") {
    return "https://category.vip.com/suggest.php?ff=235%7C12%7C1%7C1&keyword=" + c;
  }
  if (website == "当当" || website == "当当网") {
    return "http://search.dangdang.com/?act=input&key=" + c;
  }
  if (website == "苏宁" || website == "苏宁易购") return "https://search.suning.com/" + c + "//";
  // Any other website name, including an empty one, falls through to this default shopping search.
  return "http://search.jd.com/Search?enc=utf-8&keyword=" + c;
}

std::string newsHome(const std::string& media) {
  // No media named gives the general news page; a named but unknown medium gives an empty string
  // below.
  if (media.empty()) return "https://news.baidu.com/";
  if (media == "网易") return "https://news.163.com/";
  if (media == "腾讯") return "https://news.qq.com/";
  if (media == "新浪") return "https://news.sina.com.cn/";
  if (media == "搜狐") return "https://news.sohu.com/";
  return {};
}

std::string stockPage(const std::string& code) {
  return "https://gushitong.baidu.com/stock/ab-" + component(code);
}

std::string weatherSearch(const std::string& city) {
  // The suffix is joined before encoding, so the city and the suffix become one search term.
  return generalSearch(city + "天气");
}

std::string trainSearch(const std::string& from, const std::string& to, const std::string& date) {
  return "https://train.qunar.com/stationToStation.htm?fromStation=" + component(from) +
         "&toStation=" + component(to) + "&date=" + component(date);
}

std::string flightSearch(const std::string& from, const std::string& to, const std::string& date) {
  return "https://flight.qunar.com/site/oneway_list.htm?searchDepartureAirport=" + component(from) +
         "&searchArrivalAirport=" + component(to) + "&searchDepartureTime=" + component(date) +
         "&nextNDays=0&startSearch=true&from=flight_dom_search&lowestPrice=null";
}

std::string websiteLookupPath(const std::string& websiteName) {
  // Returns only a path and query, with no scheme or host.
  return "/mac/data/website/url?websiteName=" + component(websiteName);
}

bool isWebUrl(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t hostStart = 0;
  if (lower.starts_with("https://")) {
    hostStart = 8;
  } else if (lower.starts_with("http://")) {
    hostStart = 7;
  } else {
    return false;
  }
  // Scans the whole URL, not just the host: any space, control byte, DEL or backslash fails it.
  // Bytes from 0x80 up pass, so UTF-8 text is allowed.
  const bool clean = std::none_of(
      url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; });
  const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
  const std::string host = url.substr(hostStart, hostEnd - hostStart);
  return clean && !host.empty() && host.front() != ':' && host.front() != '@';
}

}  // namespace SceneUrls
