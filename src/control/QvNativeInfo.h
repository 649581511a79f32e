#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"

// The machine's public address and its city, looked up only when a command first needs them and
// kept for the rest of the run. A failed look-up leaves them unknown, so the next use tries again.
//
// What runs where: the getters may be called from any thread; answers run on the queue given in
// Services, never inside the call. The cache and the waiting answers are guarded by one lock.
class QvNativeInfo {
 public:
  struct Services {
    platform::HttpClient& http;
    platform::Loop& queue;
    ServiceEndpoint ipEcho;      // answers with the caller's address
    ServiceEndpoint ipLocation;  // credential "ak"
  };
  // The value, or "" when it could not be learned.
  using Answer = std::function<void(const std::string&)>;

  explicit QvNativeInfo(Services services) : services_(std::move(services)) {}
  QvNativeInfo(const QvNativeInfo&) = delete;
  QvNativeInfo& operator=(const QvNativeInfo&) = delete;

  void getIp(Answer answer) { get(Field::ip, std::move(answer)); }
  void getCity(Answer answer) { get(Field::city, std::move(answer)); }
  void getProvince(Answer answer) { get(Field::province, std::move(answer)); }

  // Province and city of an IP-location answer; none without at least three "|" parts.
  static std::optional<std::pair<std::string, std::string>> parseLocation(std::string_view body);
  // Decodes "\uXXXX" escapes left in a text and turns "\r\n" into a line feed.
  static std::string replaceUnicode(std::string_view text);
  // The address in an echo answer: line feeds removed; none unless it looks like an address.
  static std::optional<std::string> parseIp(std::string_view body);

  static constexpr int64_t kTimeoutMs = 10000;

 private:
  enum class Field { ip, city, province };

  void get(Field field, Answer answer);
  void updateIP();
  void getCurrentCity(const std::string& ip);
  void finish(std::optional<std::string> ip,
              std::optional<std::pair<std::string, std::string>> place);
  platform::HttpRequest request(const std::string& url) const;

  Services services_;
  std::mutex mutex_;
  std::optional<std::string> ip_;
  std::optional<std::string> province_;
  std::optional<std::string> city_;
  bool updating_ = false;
  std::vector<std::pair<Field, Answer>> waiting_;
};
