#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Loop.h"

namespace platform {

// One HTTP exchange as the caller describes it. The time-outs are idle limits: connecting must
// finish within connectTimeoutMs, and the exchange is given up when no byte arrives for
// idleTimeoutMs; a long download that keeps moving is never cut off.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int64_t connectTimeoutMs = 10000;
  int64_t idleTimeoutMs = 10000;
  std::size_t maxResponseBytes = 1 << 20;  // downloads too: raise it for large files
  int maxRedirects = 5;
};

enum class HttpError {
  None,
  Connect,    // no connection: refused, unknown host, connect time-out
  Timeout,    // the connection went idle for longer than allowed
  TooLarge,   // the answer is larger than maxResponseBytes
  Tls,        // certificate or host name not trusted, handshake failed
  Transport,  // the connection broke or the answer was malformed (closed mid-body, ...)
  File,       // a download could not be written
  Cancelled,
};

const char* httpErrorName(HttpError error);

struct HttpResponse {
  HttpError error = HttpError::None;
  std::string errorText;  // for the log; empty when error is None
  long status = 0;        // 0 when no answer head arrived
  std::string body;       // empty for downloads
  std::string effectiveUrl;

  // Transport succeeded and the status is 2xx.
  bool ok() const { return error == HttpError::None && status >= 200 && status < 300; }
};

using HttpCompletion = std::function<void(HttpResponse)>;
// Bytes received so far and the announced total (0 when not announced).
using HttpProgress = std::function<void(uint64_t received, uint64_t total)>;

// Cancels one exchange. After cancel() returns on the completion loop's own thread, neither the
// completion nor a progress call of that exchange runs any more.
class HttpRequestHandle {
 public:
  HttpRequestHandle() = default;
  explicit HttpRequestHandle(std::shared_ptr<std::atomic<bool>> cancelled,
                             std::function<void()> wake)
      : cancelled_(std::move(cancelled)), wake_(std::move(wake)) {}

  void cancel() {
    if (!cancelled_ || cancelled_->exchange(true)) return;
    if (wake_) wake_();
  }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::function<void()> wake_;
};

// Web requests. Completions and progress calls are posted to the loop the caller names, which
// must outlive the exchange. TLS certificates and host names are always verified.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // The answer body arrives in the completion.
  virtual HttpRequestHandle send(HttpRequest request, Loop& completionLoop,
                                 HttpCompletion completion) = 0;

  // Streams the answer body into a temporary file beside destination and renames it into place
  // when the whole body arrived with a 2xx status. On any failure or cancellation nothing is
  // left behind and an existing destination is untouched.
  virtual HttpRequestHandle download(HttpRequest request, std::string destination,
                                     Loop& completionLoop, HttpProgress progress,
                                     HttpCompletion completion) = 0;
};

}  // namespace platform
