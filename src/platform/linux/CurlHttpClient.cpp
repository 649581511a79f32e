/*
 * Runs HTTP exchanges for callers on one background thread through libcurl's multi interface.
 * send() and download() wrap each request in a Transfer and hand it to Worker::queue, which stores
 * it under a mutex and wakes the thread. Each pass of the thread's loop moves queued transfers
 * into the active map, drops cancelled ones, lets curl work, and finishes those curl reports done.
 * Answers go to an in-memory body, or for downloads to a temporary file beside the destination
 * that is renamed into place only on success. Completions and progress are posted to each caller's
 * loop and dropped there when the shared cancelled flag was set meanwhile.
 */
#include "platform/linux/CurlHttpClient.h"

#include <curl/curl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Makes curl_global_init run once per process, however many clients are made.
std::once_flag globalInit;

// One exchange, owned by the worker thread from the moment it is queued.
struct Transfer {
  HttpRequest request;
  Loop* loop = nullptr;
  HttpCompletion completion;
  HttpProgress progress;
  // Shared with the HttpRequestHandle and every posted callback, so a cancel from any thread
  // reaches the curl callbacks here and the caller's loop alike.
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // curl writes its detailed message here; finish() prefers it to the generic text for the code.
  char errorText[CURL_ERROR_SIZE] = {};
  std::string body;
  std::size_t received = 0;
  bool tooLarge = false;

  // Downloads only.
  std::string destination;
  // Set once mkstemp succeeds; the destructor unlinks whatever path is still held here.
  std::string tempPath;
  FILE* file = nullptr;
  bool fileError = false;
  // Last byte count posted to progress, so repeated calls with the same count post nothing.
  uint64_t reported = 0;

  ~Transfer() {
    if (file) std::fclose(file);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }

  // send() leaves destination empty, so a Transfer is a download exactly when it has one.
  bool isDownload() const { return !destination.empty(); }

  // Posts fn to the caller's loop; it is dropped there when the exchange was cancelled meanwhile.
  void deliver(std::function<void()> fn) const {
    // Captures the flag rather than the Transfer, which may be destroyed before the loop runs the
    // task.
    loop->post([cancelled = cancelled, fn = std::move(fn)] {
      if (!cancelled->load()) fn();
    });
  }
};

// Returning fewer than bytes makes curl abort the transfer; the flags set beside that return let
// classify report why.
size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t->cancelled->load()) return 0;
  // With a limit of 1000 and 900 received, a 200-byte chunk stops the transfer before any of it is
  // stored, so the body never exceeds the limit.
  if (t->received + bytes > t->request.maxResponseBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->received += bytes;
  if (!t->isDownload()) {
    t->body.append(data, bytes);
  } else if (std::fwrite(data, 1, bytes, t->file) != bytes) {
    t->fileError = true;
    return 0;
  }
  return bytes;
}

// A nonzero return aborts the transfer, which classify reports as Cancelled.
int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancelled->load()) return 1;
  // Skips calls made before the first byte and calls whose count has not moved.
  if (t->progress && now > 0 && static_cast<uint64_t>(now) != t->reported) {
    t->reported = static_cast<uint64_t>(now);
    t->deliver([progress = t->progress, now = t->reported, total = static_cast<uint64_t>(total)] {
      progress(now, total);
    });
  }
  return 0;
}

HttpError classify(const Transfer& t, CURLcode code) {
  // These flags come first because curl reports the aborts they cause only as generic write
  // errors.
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return HttpError::TooLarge;
  if (t.fileError) return HttpError::File;
  switch (code) {
    case CURLE_OK:
      return HttpError::None;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::Connect;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connected);
      // A timeout after a connection was made is a Timeout; with no connect time recorded it
      // counts as a failure to connect.
      return connected > 0 ? HttpError::Timeout : HttpError::Connect;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return HttpError::Tls;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpError::Cancelled;
    default:
      return HttpError::Transport;
  }
}

long toSeconds(int64_t ms) {
  // curl's low-speed time is whole seconds: 1500 ms rounds up to 2 s, and zero or a negative value
  // becomes 1 s.
  return ms <= 0 ? 1 : static_cast<long>((ms + 999) / 1000);
}

}  // namespace

// Only the client holds it strongly; request handles keep a weak reference, so destroying the
// client destroys the Worker and stops its thread.
class CurlHttpClient::Worker : public std::enable_shared_from_this<Worker> {
 public:
  explicit Worker(Options options) : options_(std::move(options)) {
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    // Started last, once multi_ exists, since run() uses it at once.
    thread_ = std::thread([this] { run(); });
  }

  // The thread must have returned before the transfers are freed; they end without a completion,
  // and their destructors remove any temporary files.
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    for (auto& [easy, transfer] : active_) curl_multi_remove_handle(multi_, easy);
    active_.clear();
    queued_.clear();
    curl_multi_cleanup(multi_);
  }

  HttpRequestHandle queue(std::unique_ptr<Transfer> transfer) {
    // A handle may outlive the client: it wakes the worker only while the worker exists.
    HttpRequestHandle handle(transfer->cancelled, [weak = weak_from_this()] {
      if (auto worker = weak.lock()) curl_multi_wakeup(worker->multi_);
    });
    {
      std::lock_guard lock(mutex_);
      queued_.push_back(std::move(transfer));
    }
    // Wakes curl_multi_poll so the new transfer starts without waiting out the current timeout.
    curl_multi_wakeup(multi_);
    return handle;
  }

 private:
  void run() {
    ::pthread_setname_np(::pthread_self(), "tessaly-http");
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        // begin() runs under the lock; it creates files and curl handles but does no network work.
        for (auto& transfer : queued_) begin(std::move(transfer));
        queued_.clear();
      }
      dropCancelled();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
      }
      curl_multi_poll(multi_, nullptr, 0, waitMs(), nullptr);
    }
  }

  // With nothing to transfer the thread sleeps until a request or a cancellation wakes it; a
  // 1 s tick here woke every idle client once a second.
  int waitMs() {
    if (active_.empty()) return INT_MAX;
    long due = -1;
    curl_multi_timeout(multi_, &due);
    // curl_multi_timeout gives -1 when curl has no timer pending; the wait is then 1 s, and capped
    // at 1 s otherwise, so due 250 waits 250 and due 5000 waits 1000.
    return due < 0 ? 1000 : static_cast<int>(std::min(due, 1000L));
  }

  void begin(std::unique_ptr<Transfer> t) {
    // A request cancelled before it started is dropped without a completion.
    if (t->cancelled->load()) return;
    if (t->isDownload() && !openTempFile(*t)) {
      HttpResponse response;
      response.error = HttpError::File;
      response.errorText = "cannot create a temporary file beside " + t->destination;
      t->deliver([completion = t->completion, response] { completion(response); });
      return;
    }
    t->easy = curl_easy_init();
    configure(*t);
    curl_multi_add_handle(multi_, t->easy);
    CURL* easy = t->easy;
    // Keyed by the easy handle so finish() can find the Transfer from curl's done message; moving
    // the unique_ptr keeps the address curl already holds as callback data.
    active_[easy] = std::move(t);
  }

  static bool openTempFile(Transfer& t) {
    // mkstemp replaces the six X's with a unique suffix; staying in the destination's directory
    // keeps the later rename on one file system.
    std::string pattern = t.destination + ".part-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    t.tempPath = pattern;
    t.file = ::fdopen(fd, "wb");
    // tempPath is already set, so when fdopen fails the destructor still unlinks the empty file.
    if (!t.file) ::close(fd);
    return t.file != nullptr;
  }

  void configure(Transfer& t) {
    CURL* e = t.easy;
    const HttpRequest& r = t.request;
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // Keeps curl from using signals for its timeouts, which a background thread in a
    // multi-threaded program cannot rely on.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never follow an https answer down to plain http.
    const bool secure = r.url.rfind("https:", 0) == 0;
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // maxRedirects 0 turns following off entirely.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(r.maxRedirects));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeoutMs));
    // Idle limit: under one byte per second for that long ends the exchange.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, toSeconds(r.idleTimeoutMs));
    // Lets curl refuse an answer whose announced size exceeds the limit; onData still enforces it
    // for answers of unknown size.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
    // The Transfer stays at this heap address until finish() or dropCancelled() removes the
    // handle.
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    for (const auto& [name, value] : r.headers) {
      std::string line = name;
      line += ": ";
      line += value;
      // A line break would smuggle in a header of its own.
      if (line.find_first_of("\r\n") != std::string::npos) continue;
      t.headers = curl_slist_append(t.headers, line.c_str());
    }
    // The list stays in the Transfer because curl reads it during the exchange; the destructor
    // frees it.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    // The size is set before the copy so curl copies exactly body.size() bytes; a PUT with a body
    // is set up here as a POST and then renamed by CUSTOMREQUEST below.
    if (r.method == "POST" || !r.body.empty()) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.body.c_str());
    }
    if (r.method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (r.method != "GET" && r.method != "POST" && r.method != "HEAD") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
  }

  // Cancelled transfers leave without a completion; destroying each one deletes any temporary file
  // it made.
  void dropCancelled() {
    for (auto it = active_.begin(); it != active_.end();) {
      if (it->second->cancelled->load()) {
        curl_multi_remove_handle(multi_, it->first);
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = active_.find(easy);
    // A handle no longer in active_ is ignored.
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);

    HttpResponse response;
    response.error = classify(*t, code);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    if (char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
      response.effectiveUrl = url;
    }
    if (response.error == HttpError::TooLarge) {
      response.errorText =
          "answer larger than " + std::to_string(t->request.maxResponseBytes) + " bytes";
    } else if (response.error != HttpError::None) {
      response.errorText = t->errorText[0] ? t->errorText : curl_easy_strerror(code);
    }
    if (t->isDownload()) {
      finishDownload(*t, response);
    } else {
      response.body = std::move(t->body);
    }
    // The transfer goes first, with any temporary file: the caller must find nothing left.
    Loop* loop = t->loop;
    auto cancelled = t->cancelled;
    auto completion = std::move(t->completion);
    t.reset();
    loop->post([cancelled, completion = std::move(completion), response = std::move(response)] {
      if (!cancelled->load()) completion(response);
    });
  }

  static void finishDownload(Transfer& t, HttpResponse& response) {
    // Flush and fsync make the renamed file hold the whole answer on disk; close is attempted even
    // when they fail, and any failure makes the download a File error.
    bool written = std::fflush(t.file) == 0 && ::fsync(::fileno(t.file)) == 0;
    written = std::fclose(t.file) == 0 && written;
    t.file = nullptr;
    if (!response.ok()) return;  // the destructor removes the temporary file
    if (!written || std::rename(t.tempPath.c_str(), t.destination.c_str()) != 0) {
      response.error = HttpError::File;
      response.errorText = "cannot write " + t.destination;
      return;
    }
    // The destructor then leaves the renamed file alone.
    t.tempPath.clear();
  }

  Options options_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  bool stopping_ = false;
  // Filled from any thread under mutex_, emptied by the worker thread.
  std::vector<std::unique_ptr<Transfer>> queued_;
  std::map<CURL*, std::unique_ptr<Transfer>> active_;  // worker thread only
};

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options)
    : worker_(std::make_shared<Worker>(std::move(options))) {}

CurlHttpClient::~CurlHttpClient() = default;

// Without a destination the answer is collected in memory; the call only queues and returns at
// once.
HttpRequestHandle CurlHttpClient::send(HttpRequest request, Loop& completionLoop,
                                       HttpCompletion completion) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->loop = &completionLoop;
  t->completion = std::move(completion);
  return worker_->queue(std::move(t));
}

// The destination receives the file only on success; otherwise the temporary file beside it is
// removed.
HttpRequestHandle CurlHttpClient::download(HttpRequest request, std::string destination,
                                           Loop& completionLoop, HttpProgress progress,
                                           HttpCompletion completion) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->loop = &completionLoop;
  t->completion = std::move(completion);
  t->progress = std::move(progress);
  t->destination = std::move(destination);
  return worker_->queue(std::move(t));
}

}  // namespace platform
