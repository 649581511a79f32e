// The address cache under real threads: many callers at once share one look-up, and every caller
// gets its answer on the queue. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "control/QvNativeInfo.h"
#include "platform/std/StdLoop.h"

namespace {

// Answers every request at once from the thread that sent it, as a fast network would.
class InstantHttp final : public platform::HttpClient {
 public:
  // Counts each request and answers at once: a URL containing /dyndns/getip gets an address line,
  // any other URL gets the location JSON, and the handle returned is empty.
  platform::HttpRequestHandle send(platform::HttpRequest request, platform::Loop& loop,
                                   platform::HttpCompletion completion) override {
    ++requests;
    platform::HttpResponse response;
    response.status = 200;
    response.body = request.url.find("/dyndns/getip") != std::string::npos
                        ? "198.51.100.4\n"
                        : R"({"address":"CN|安徽|合肥|None","status":0})";
    // The completion is posted to the caller's loop, so it runs on the queue thread, not on the
    // thread that sent the request.
    loop.post([completion, response] { completion(response); });
    return {};
  }
  platform::HttpRequestHandle download(platform::HttpRequest, std::string, platform::Loop&,
                                       platform::HttpProgress, platform::HttpCompletion) override {
    return {};
  }
  // Atomic because send may be called from several threads at once.
  std::atomic<int> requests{0};
};

TEST(NativeInfoThreads, ConcurrentCallersShareOneLookUp) {
  InstantHttp http;
  platform::StdLoop queue;
  // The queue runs on its own thread from here on, so completions can arrive while the callers are
  // still asking.
  queue.start();
  QvNativeInfo info({http, queue, {"http", "ip.test", {}}, {"http", "where.test", {}}});
  constexpr int kCallers = 8;
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::string> cities;
  std::vector<std::string> ips;
  std::vector<std::thread> callers;
  // Eight threads each ask for the city and then the IP without waiting, so the requests overlap.
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      info.getCity([&](const std::string& city) {
        std::lock_guard lock(mutex);
        cities.push_back(city);
        answered.notify_all();
      });
      info.getIp([&](const std::string& ip) {
        std::lock_guard lock(mutex);
        ips.push_back(ip);
        answered.notify_all();
      });
    });
  }
  // Joining ends only the asking; answers may still be pending on the queue, hence the bounded
  // wait on the condition variable below.
  for (auto& caller : callers) caller.join();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(30), [&] {
    return cities.size() == kCallers && ips.size() == kCallers;
  }));
  EXPECT_EQ(cities, std::vector<std::string>(kCallers, "合肥"));
  EXPECT_EQ(ips, std::vector<std::string>(kCallers, "198.51.100.4"));
  EXPECT_EQ(http.requests.load(), 2) << "one address echo and one location for everybody";
  lock.unlock();
  queue.stop();
}

}  // namespace
