#pragma once

#include <string>
#include <string_view>

#include "speech/AsrCredentials.h"

// The dictation service's signed connection URL: an HMAC-SHA256 over host, date and request
// line, carried in the query with the date and host.
class AsrSignedUrl {
 public:
  static constexpr const char* kPath = "/v2/iat";

  static constexpr const char* kDefaultScheme = "wss";

  // scheme is "ws" or "wss" (empty means wss); it changes only the transport: the signature
  // always covers the host and "GET /v2/iat HTTP/1.1". host may carry ":port"; date is an
  // RFC 1123 date in GMT.
  static std::string make(const std::string& scheme, const std::string& host,
                          const std::string& date, const AsrCredentials& credentials);
  static std::string signatureOrigin(const std::string& host, const std::string& date);
  static std::string authorization(const std::string& host, const std::string& date,
                                   const AsrCredentials& credentials);
  // Percent-encodes everything outside the characters a URL query may hold as they are.
  static std::string queryEncode(std::string_view text);
};
