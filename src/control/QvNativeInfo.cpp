/*
 * Learns the public address and the city through two chained HTTP look-ups and caches whatever
 * succeeded. get() either posts a cached value to the queue or queues the answer, and starts a
 * look-up unless one is already running. updateIP() hands the address to getCurrentCity(), and
 * either step ends in finish(). finish() stores the results, clears the running flag and answers
 * every waiting caller with the value or "".
 */
#include "control/QvNativeInfo.h"

#include <nlohmann/json.hpp>

#include "core/FormEncoding.h"
#include "core/QvUtils.h"

namespace {

// Any cleaned answer longer than this cannot be an address and is rejected by parseIp.
constexpr std::size_t kMaxAddressLength = 45;  // the longest IPv6 text form

// Encodes code points up to 0xFFFF, which is all that hex4 can yield. For example, 0xE9 becomes
// the two bytes 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads exactly four hex digits from the front of text. It returns none if fewer than four
// characters remain or any of them is not a hex digit.
std::optional<uint32_t> hex4(std::string_view text) {
  if (text.size() < 4) return std::nullopt;
  uint32_t value = 0;
  for (char c : text.substr(0, 4)) {
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace

std::string QvNativeInfo::replaceUnicode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape without four valid hex digits falls through, and its backslash is copied like any
    // other character.
    if (text.substr(i, 2) == "\\u" || text.substr(i, 2) == "\\U") {
      const auto code = hex4(text.substr(i + 2));
      // A lone surrogate has no character of its own: it is dropped.
      if (code && (*code < 0xD800 || *code > 0xDFFF)) {
        appendUtf8(out, *code);
        // Skips the 'u' and the four digits; the loop's ++i skips the backslash.
        i += 5;
        continue;
      }
      if (code) {
        i += 5;
        continue;
      }
    }
    // Matches the four characters backslash, r, backslash, n as left in the text, not real control
    // characters.
    if (text.substr(i, 4) == "\\r\\n") {
      out += '\n';
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> QvNativeInfo::parseLocation(
    std::string_view body) {
  // Parses without exceptions. Malformed JSON, a non-object, or a missing or non-string "address"
  // all give none.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto address = json.find("address");
  if (address == json.end() || !address->is_string()) return std::nullopt;
  const std::string text = replaceUnicode(address->get<std::string>());
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Splits on every "|", keeping empty parts. "a|b|c" gives {"a","b","c"}, and the result is the
  // pair ("b","c").
  for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
    parts.push_back(text.substr(start, bar - start));
  }
  parts.push_back(text.substr(start));
  if (parts.size() < 3) return std::nullopt;
  return std::make_pair(parts[1], parts[2]);
}

std::optional<std::string> QvNativeInfo::parseIp(std::string_view body) {
  std::string ip;
  // Drops line feeds, carriage returns and spaces anywhere in the body, not only at its ends.
  for (char c : body) {
    if (c != '\n' && c != '\r' && c != ' ') ip += c;
  }
  if (ip.empty() || ip.size() > kMaxAddressLength) return std::nullopt;
  for (char c : ip) {
    // Only digits, hex letters, '.' and ':' pass, so both IPv4 and IPv6 text forms are accepted.
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                    c == '.' || c == ':';
    if (!ok) return std::nullopt;
  }
  return ip;
}

void QvNativeInfo::get(Field field, Answer answer) {
  std::unique_lock lock(mutex_);
  // Picks the cache slot for the field. A known value is posted to the queue rather than answered
  // here, so the caller never runs its answer inside this call.
  const std::optional<std::string>& known = field == Field::ip     ? ip_
                                            : field == Field::city ? city_
                                                                   : province_;
  if (known) {
    services_.queue.post([answer = std::move(answer), value = *known] { answer(value); });
    return;
  }
  waiting_.emplace_back(field, std::move(answer));
  // Callers arriving while a look-up is running only queue their answer; the running look-up
  // answers them all in finish().
  if (updating_) return;
  updating_ = true;
  // Unlocked before sending, because finish() takes the same lock when the answer arrives.
  lock.unlock();
  updateIP();
}

// Every look-up shares these limits: a ten-second connect and idle timeout, and at most 64 KiB of
// body.
platform::HttpRequest QvNativeInfo::request(const std::string& url) const {
  platform::HttpRequest request{.url = url};
  request.connectTimeoutMs = kTimeoutMs;
  request.idleTimeoutMs = kTimeoutMs;
  request.maxResponseBytes = 64 * 1024;
  return request;
}

void QvNativeInfo::updateIP() {
  services_.http.send(request(services_.ipEcho.url("/dyndns/getip")), services_.queue,
                      [this](const platform::HttpResponse& response) {
                        std::optional<std::string> ip;
                        if (response.ok()) ip = parseIp(response.body);
                        if (!ip) {
                          QvUtils::M_LOG("公网地址查询失败 " + response.errorText);
                          // Without an address the city is never asked for. Nothing is cached, so
                          // the next get() starts over.
                          finish(std::nullopt, std::nullopt);
                          return;
                        }
                        getCurrentCity(*ip);
                      });
}

void QvNativeInfo::getCurrentCity(const std::string& ip) {
  const std::string url = services_.ipLocation.url(
      "/location/ip?ak=" + FormEncoding::percentEncode(services_.ipLocation.credential("ak")) +
      "&ip=" + FormEncoding::percentEncode(ip));
  services_.http.send(request(url), services_.queue,
                      [this, ip](const platform::HttpResponse& response) {
                        std::optional<std::pair<std::string, std::string>> place;
                        if (response.ok()) place = parseLocation(response.body);
                        if (!place) QvUtils::M_LOG("所在城市查询失败 " + response.errorText);
                        // The address is stored even when the city look-up fails. A later
                        // getCity() still runs both look-ups again, because updateIP() always runs
                        // first.
                        finish(ip, std::move(place));
                      });
}

void QvNativeInfo::finish(std::optional<std::string> ip,
                          std::optional<std::pair<std::string, std::string>> place) {
  std::vector<std::pair<Field, Answer>> waiting;
  {
    std::lock_guard lock(mutex_);
    // Only what was learned overwrites the cache; a failed part keeps its earlier value, or none.
    if (ip) ip_ = std::move(ip);
    if (place) {
      province_ = place->first;
      city_ = place->second;
    }
    updating_ = false;
    // The waiting list is taken out under the lock, so answers that call get() again start a fresh
    // round instead of joining this one.
    waiting.swap(waiting_);
  }
  for (auto& [field, answer] : waiting) {
    std::string value;
    {
      // The lock is held only to read the value. The answer itself runs unlocked, so it may call
      // the getters without deadlock.
      std::lock_guard lock(mutex_);
      const auto& known = field == Field::ip ? ip_ : field == Field::city ? city_ : province_;
      value = known.value_or("");
    }
    answer(value);
  }
}
