#pragma once

#include <string>

// The pages the scenes open. Every spoken value is percent-encoded as a query or path component
// before it goes into a URL, so a name with "&", "=", "+", "?" or "/" stays one value.
namespace SceneUrls {

// Percent-encodes a value for a query or a path segment.
std::string component(const std::string& value);

// The web search for what was said.
std::string generalSearch(const std::string& words);
std::string calendarSearch();
std::string baiduHome();
std::string musicSearch(const std::string& query);
// Empty when the platform is not one of the known video sites.
std::string videoSearch(const std::string& platform, const std::string& video);
std::string shoppingSearch(const std::string& website, const std::string& commodity);
// Empty for a media name that is not one of the known news sites.
std::string newsHome(const std::string& media);
std::string stockPage(const std::string& code);
std::string weatherSearch(const std::string& city);
std::string trainSearch(const std::string& from, const std::string& to, const std::string& date);
std::string flightSearch(const std::string& from, const std::string& to, const std::string& date);
// The maker's look-up of a website's address by its name.
std::string websiteLookupPath(const std::string& websiteName);

// True for an absolute http or https URL with a host and nothing that would not survive the
// trip to the browser (blanks, control characters).
bool isWebUrl(const std::string& url);

}  // namespace SceneUrls
