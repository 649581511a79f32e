/*
 * A scripted HTTP client. send() and download() only append an Exchange to `exchanges` and return
 * a handle that shares that exchange's cancelled flag, so the program can cancel through the
 * handle while the test looks up requests by index. The test later calls answer() or fail() on an
 * index, and the completion is posted to the loop captured at send time. The flag is checked when
 * the posted task runs, not when it is posted, so a cancel between answer() and the loop run still
 * suppresses the call. Progress callbacks are stored but never invoked here.
 */
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

namespace testsupport {

// Records every exchange and lets the test answer each one when it likes, in any order. Answers
// are posted to the exchange's loop and dropped there when the exchange was cancelled, as the
// real client does.
class FakeHttpClient final : public platform::HttpClient {
 public:
  struct Exchange {
    platform::HttpRequest request;
    std::string destination;  // downloads only
    platform::Loop* loop = nullptr;
    platform::HttpCompletion completion;
    platform::HttpProgress progress;
    // Each exchange gets its own flag, held by shared_ptr so the handle and posted tasks stay
    // valid after `exchanges` reallocates.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    bool answered = false;
  };

  platform::HttpRequestHandle send(platform::HttpRequest request, platform::Loop& loop,
                                   platform::HttpCompletion completion) override {
    exchanges.push_back({std::move(request), {}, &loop, std::move(completion), {}});
    return platform::HttpRequestHandle(exchanges.back().cancelled, nullptr);
  }

  platform::HttpRequestHandle download(platform::HttpRequest request, std::string destination,
                                       platform::Loop& loop, platform::HttpProgress progress,
                                       platform::HttpCompletion completion) override {
    exchanges.push_back({std::move(request), std::move(destination), &loop, std::move(completion),
                         std::move(progress)});
    return platform::HttpRequestHandle(exchanges.back().cancelled, nullptr);
  }

  void answer(std::size_t index, platform::HttpResponse response) {
    Exchange& e = exchanges.at(index);
    e.answered = true;
    // Copies the completion and response into the task, so answering the same index twice posts
    // two calls.
    e.loop->post([cancelled = e.cancelled, completion = e.completion, response] {
      if (!cancelled->load()) completion(response);
    });
  }
  void answer(std::size_t index, long status, std::string body) {
    platform::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    answer(index, std::move(response));
  }
  void fail(std::size_t index, platform::HttpError error) {
    platform::HttpResponse response;
    response.error = error;
    response.errorText = platform::httpErrorName(error);
    answer(index, std::move(response));
  }
  bool isCancelled(std::size_t index) const { return exchanges.at(index).cancelled->load(); }

  std::vector<Exchange> exchanges;
};

}  // namespace testsupport
