/*
 * Builds the signed connection URL. signatureOrigin lays out host, date and request line, and
 * authorization signs that with the API secret, then Base64-wraps the key, algorithm, header list
 * and signature. make puts that value, the date and the host into the query and percent-encodes
 * the whole URL.
 */
#include "speech/AsrSignedUrl.h"

#include <cctype>

#include "core/MD5Util.h"

std::string AsrSignedUrl::signatureOrigin(const std::string& host, const std::string& date) {
  // The three lines follow the order named in the headers field that authorization writes.
  return "host: " + host + "\ndate: " + date + "\nGET " + kPath + " HTTP/1.1";
}

std::string AsrSignedUrl::authorization(const std::string& host, const std::string& date,
                                        const AsrCredentials& credentials) {
  const std::string signature =
      MD5Util::hmacSha256Base64(credentials.apiSecret, signatureOrigin(host, date));
  const std::string origin = "api_key=\"" + credentials.apiKey +
                             "\",algorithm=\"hmac-sha256\",headers=\"host date request-line\","
                             "signature=\"" +
                             signature + "\"";
  return MD5Util::base64(origin);
}

std::string AsrSignedUrl::make(const std::string& scheme, const std::string& host,
                               const std::string& date, const AsrCredentials& credentials) {
  const std::string url = (scheme.empty() ? std::string(kDefaultScheme) : scheme) + "://" + host +
                          kPath + "?authorization=" + authorization(host, date, credentials) +
                          "&date=" + date + "&host=" + host;
  return queryEncode(url);
}

std::string AsrSignedUrl::queryEncode(std::string_view text) {
  static constexpr std::string_view kKept = "!$&'()*+,-./:;=?@_~";
  static constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // ASCII letters, digits and the reserved characters such as ':', '/', '?', '&' and '=' are
    // kept, so the URL keeps its structure and Base64 passes unchanged. A date's spaces become
    // %20, and any byte of 0x80 or above becomes two hex digits.
    if ((byte < 0x80 && std::isalnum(byte)) || kKept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}
