#pragma once

#include <memory>
#include <string>

#include "platform/HttpClient.h"

namespace platform {

// HttpClient on libcurl's multi interface, driven by one background thread that owns every
// transfer. Callers never block: requests are queued to that thread, answers are posted back to
// each caller's loop. Proxies come from the usual variables (https_proxy, http_proxy, no_proxy),
// which libcurl reads itself; certificates are checked against the system's trust store.
//
// What runs where: send()/download()/cancel on any thread; connecting, reading, writing the
// temporary file and renaming it on the client's thread; completion and progress on the
// caller's loop. Destroying the client stops its thread; unfinished transfers end without a
// completion and leave no file behind.
class CurlHttpClient final : public HttpClient {
 public:
  struct Options {
    // Replaces the system trust store with this CA file (tests with their own CA).
    std::string caFile;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  HttpRequestHandle send(HttpRequest request, Loop& completionLoop,
                         HttpCompletion completion) override;
  HttpRequestHandle download(HttpRequest request, std::string destination, Loop& completionLoop,
                             HttpProgress progress, HttpCompletion completion) override;

 private:
  class Worker;
  std::shared_ptr<Worker> worker_;
};

}  // namespace platform
