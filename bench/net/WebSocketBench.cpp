// Round trips and throughput through a local echo server: our client against Boost.Beast's
// client, same server, same run. The ratios are printed at the end.
//
// Three Beast clients, each handing every message it reads to a consumer thread but "sync":
// - "async": Beast's full-duplex client, built like ours: it reads on a thread of its own (its
//   io_context's) and writes from the caller's thread are posted to it.
// - "to thread": reads on the thread that wrote, then hands the message over. It is half duplex:
//   it cannot write while it waits for a message, so it could not stream audio during dictation.
// - "sync": Beast's plain read loop on the caller's thread, no hand-over at all; the floor no
//   threaded client reaches.
#include <benchmark/benchmark.h>
#include <algorithm>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "BeastEchoServer.h"
#include "net/QvWebSocket.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/std/StdLoop.h"

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr std::size_t kSmall = 32;
constexpr std::size_t kLarge = 1024 * 1024;

BeastEchoServer& server() {
  static auto* instance = new BeastEchoServer();  // lives as long as the process
  return *instance;
}

// Counts echoes on the consumer's queue; the benchmark thread waits for each. Messages come on
// the socket's connection thread and are handed to the consumer's queue, as the dictation
// client does with its results.
class EchoCounter final : public QvWebSocketDelegate {
 public:
  explicit EchoCounter(platform::Loop& consumer) : consumer_(consumer) {}
  void websocketDidConnect(QvWebSocket&) override { bump(connected_); }
  void websocketDidReceiveMessage(QvWebSocket&, const std::string& text) override {
    consumer_.post([this, text] { consume(text.size()); });
  }
  void websocketDidReceiveData(QvWebSocket&, const std::vector<uint8_t>& data) override {
    consumer_.post([this, data] { consume(data.size()); });
  }
  // A message handed over by another client, counted the same way.
  void consume(std::size_t size) {
    bytes_ += size;
    bump(received_);
  }
  bool waitConnected() { return waitFor(connected_, 1); }
  bool waitReceived(uint64_t n) { return waitFor(received_, n); }

 private:
  void bump(uint64_t& counter) {
    {
      std::lock_guard lock(mutex_);
      ++counter;
    }
    changed_.notify_one();
  }
  bool waitFor(uint64_t& counter, uint64_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return counter >= n; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  platform::Loop& consumer_;
  uint64_t connected_ = 0;
  uint64_t received_ = 0;
  std::size_t bytes_ = 0;
};

struct OurClient {
  platform::StdLoop loop;
  platform::LinuxStreamConnector connector;
  platform::OpenSslRandom random;
  EchoCounter counter{loop};
  std::unique_ptr<QvWebSocket> socket;

  OurClient() {
    loop.start();
    socket = std::make_unique<QvWebSocket>(
        "ws://127.0.0.1:" + std::to_string(server().port()) + "/", std::vector<std::string>{},
        QvWebSocket::Services{connector, random});
    socket->setQueue(loop);
    socket->setDirectMessages(true);
    socket->setDelegate(&counter);
    socket->connect();
  }
};

void runOurs(benchmark::State& state, std::size_t size, bool binary) {
  OurClient client;
  if (!client.counter.waitConnected()) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<uint8_t> payload(size, 'a');
  uint64_t expected = 0;
  for (auto _ : state) {
    if (binary) {
      client.socket->writeData(payload);
    } else {
      client.socket->writeString(std::string_view(reinterpret_cast<char*>(payload.data()), size));
    }
    if (!client.counter.waitReceived(++expected)) {
      state.SkipWithError("echo lost");
      break;
    }
  }
}

// Connects a Beast client to the echo server, set up alike for every Beast shape.
void openBeast(websocket::stream<tcp::socket>& ws, bool binary) {
  ws.next_layer().connect(
      tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server().port()));
  ws.next_layer().set_option(tcp::no_delay(true));
  ws.auto_fragment(false);
  ws.read_message_max(64 * 1024 * 1024);
  ws.handshake("127.0.0.1", "/");
  ws.binary(binary);
}

// toThread: each message read is handed to a consumer thread, and the next write waits for it.
void runBeast(benchmark::State& state, std::size_t size, bool binary, bool toThread) {
  platform::StdLoop consumer;
  consumer.start();
  EchoCounter counter{consumer};
  uint64_t expected = 0;
  boost::asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  openBeast(ws, binary);
  std::vector<uint8_t> payload(size, 'a');
  beast::flat_buffer buffer;
  for (auto _ : state) {
    ws.write(boost::asio::buffer(payload));
    ws.read(buffer);
    if (toThread) {
      auto data = buffer.data();
      std::vector<uint8_t> message(static_cast<const uint8_t*>(data.data()),
                                   static_cast<const uint8_t*>(data.data()) + data.size());
      consumer.post([&counter, message = std::move(message)] { counter.consume(message.size()); });
      if (!counter.waitReceived(++expected)) {
        state.SkipWithError("hand-over lost");
        break;
      }
    }
    buffer.consume(buffer.size());
  }
  ws.close(websocket::close_code::normal);
}

// Beast's asynchronous client: its io_context runs on a thread of its own and keeps a read
// pending all the time, and writes from the caller's thread are posted to it (a Beast stream
// takes its operations on its own executor, one read and one write at a time). This is the shape
// a client needs to stream audio while results come in, which the loops above cannot do.
class BeastAsyncClient {
 public:
  BeastAsyncClient(EchoCounter& counter, platform::Loop& consumer, bool binary)
      : counter_(counter), consumer_(consumer), ws_(io_) {
    openBeast(ws_, binary);
    readNext();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~BeastAsyncClient() {
    boost::asio::post(io_, [this] {
      beast::error_code ignored;
      ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
      ws_.next_layer().close(ignored);
    });
    guard_.reset();
    thread_.join();
  }
  void write(const std::vector<uint8_t>& payload) {
    boost::asio::post(io_, [this, message = payload]() mutable {
      outbox_.push_back(std::move(message));
      if (outbox_.size() == 1) writeNext();
    });
  }

 private:
  void readNext() {
    ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
      if (error) return;
      auto data = buffer_.data();
      std::vector<uint8_t> message(static_cast<const uint8_t*>(data.data()),
                                   static_cast<const uint8_t*>(data.data()) + data.size());
      buffer_.consume(buffer_.size());
      consumer_.post([this, message = std::move(message)] { counter_.consume(message.size()); });
      readNext();
    });
  }
  void writeNext() {
    ws_.async_write(boost::asio::buffer(outbox_.front()),
                    [this](beast::error_code error, std::size_t) {
                      if (error) return;
                      outbox_.pop_front();
                      if (!outbox_.empty()) writeNext();
                    });
  }

  EchoCounter& counter_;
  platform::Loop& consumer_;
  boost::asio::io_context io_{1};  // one thread runs it: Asio may skip its locking
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_{
      io_.get_executor()};
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::vector<uint8_t>> outbox_;  // touched only on the io thread
  std::thread thread_;
};

void runBeastAsync(benchmark::State& state, std::size_t size, bool binary) {
  platform::StdLoop consumer;
  consumer.start();
  EchoCounter counter{consumer};
  BeastAsyncClient client(counter, consumer, binary);
  std::vector<uint8_t> payload(size, 'a');
  uint64_t expected = 0;
  for (auto _ : state) {
    client.write(payload);
    if (!counter.waitReceived(++expected)) {
      state.SkipWithError("echo lost");
      break;
    }
  }
}

void BM_RoundTrip_Ours(benchmark::State& state) {
  runOurs(state, kSmall, false);
  state.SetItemsProcessed(state.iterations());
}
void BM_RoundTrip_BeastToThread(benchmark::State& state) {
  runBeast(state, kSmall, false, true);
  state.SetItemsProcessed(state.iterations());
}
void BM_RoundTrip_Beast(benchmark::State& state) {
  runBeast(state, kSmall, false, false);
  state.SetItemsProcessed(state.iterations());
}
void BM_RoundTrip_BeastAsync(benchmark::State& state) {
  runBeastAsync(state, kSmall, false);
  state.SetItemsProcessed(state.iterations());
}
void BM_Throughput_Ours(benchmark::State& state) {
  runOurs(state, kLarge, true);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLarge));
}
void BM_Throughput_BeastToThread(benchmark::State& state) {
  runBeast(state, kLarge, true, true);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLarge));
}
void BM_Throughput_Beast(benchmark::State& state) {
  runBeast(state, kLarge, true, false);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLarge));
}

void BM_Throughput_BeastAsync(benchmark::State& state) {
  runBeastAsync(state, kLarge, true);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLarge));
}

// Short repetitions in random order, so a machine whose load drifts during the run weighs on
// every client alike; the ratios compare medians.
constexpr double kRepetitionSeconds = 0.3;
constexpr int kRepetitions = 9;
BENCHMARK(BM_RoundTrip_Ours)->UseRealTime()->MinTime(kRepetitionSeconds)->Repetitions(kRepetitions);
BENCHMARK(BM_RoundTrip_BeastToThread)
    ->UseRealTime()
    ->MinTime(kRepetitionSeconds)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_RoundTrip_Beast)
    ->UseRealTime()
    ->MinTime(kRepetitionSeconds)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_RoundTrip_BeastAsync)
    ->UseRealTime()
    ->MinTime(kRepetitionSeconds)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_Throughput_Ours)
    ->UseRealTime()
    ->MinTime(kRepetitionSeconds)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_Throughput_BeastToThread)
    ->UseRealTime()
    ->MinTime(kRepetitionSeconds)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_Throughput_Beast)
    ->UseRealTime()
    ->MinTime(kRepetitionSeconds)
    ->Repetitions(kRepetitions);

BENCHMARK(BM_Throughput_BeastAsync)
    ->UseRealTime()
    ->MinTime(kRepetitionSeconds)
    ->Repetitions(kRepetitions);

// Keeps the median rate of each benchmark so the ratios can be printed after the table.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      for (const char* key : {"items_per_second", "bytes_per_second"}) {
        auto found = run.counters.find(key);
        if (found != run.counters.end()) rates[run.run_name.function_name] = found->second.value;
      }
    }
  }
  void printRatios() const {
    auto show = [&](const char* what, const std::string& ours, const std::string& theirs,
                    double scale, const char* unit) {
      if (!rates.count(ours) || !rates.count(theirs)) return;
      const double a = rates.at(ours);
      const double b = rates.at(theirs);
      std::printf("%-40s ours %10.1f %s   Beast %10.1f %s   ours/Beast %.2f\n", what, a / scale,
                  unit, b / scale, unit, a / b);
    };
    show("32-byte round trips, Beast async", "BM_RoundTrip_Ours", "BM_RoundTrip_BeastAsync", 1.0,
         "/s");
    show("32-byte round trips, Beast to thread", "BM_RoundTrip_Ours", "BM_RoundTrip_BeastToThread",
         1.0, "/s");
    show("32-byte round trips, Beast sync", "BM_RoundTrip_Ours", "BM_RoundTrip_Beast", 1.0, "/s");
    show("1 MiB echo, Beast async", "BM_Throughput_Ours", "BM_Throughput_BeastAsync", 1e6, "MB/s");
    show("1 MiB echo, Beast to thread", "BM_Throughput_Ours", "BM_Throughput_BeastToThread", 1e6,
         "MB/s");
    show("1 MiB echo, Beast sync", "BM_Throughput_Ours", "BM_Throughput_Beast", 1e6, "MB/s");
  }
  std::map<std::string, double> rates;  // the median of each benchmark's repetitions
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
  args.insert(args.begin() + 1, {interleave, aggregatesOnly});  // the command line may override
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
