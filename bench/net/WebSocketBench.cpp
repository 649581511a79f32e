// Round trips and throughput through a local echo server: our client against Boost.Beast's
// client, same server, same run. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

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

// Counts echoes; the benchmark thread waits for each.
class EchoCounter final : public QvWebSocketDelegate {
 public:
  void websocketDidConnect(QvWebSocket&) override { bump(connected_); }
  void websocketDidReceiveMessage(QvWebSocket&, const std::string&) override { bump(received_); }
  void websocketDidReceiveData(QvWebSocket&, const std::vector<uint8_t>&) override {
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
  uint64_t connected_ = 0;
  uint64_t received_ = 0;
};

struct OurClient {
  platform::StdLoop loop;
  platform::LinuxStreamConnector connector;
  platform::OpenSslRandom random;
  EchoCounter counter;
  std::unique_ptr<QvWebSocket> socket;

  OurClient() {
    loop.start();
    socket = std::make_unique<QvWebSocket>(
        "ws://127.0.0.1:" + std::to_string(server().port()) + "/", std::vector<std::string>{},
        QvWebSocket::Services{connector, random});
    socket->setQueue(loop);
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

void runBeast(benchmark::State& state, std::size_t size, bool binary) {
  boost::asio::io_context io;
  websocket::stream<tcp::socket> ws(io);
  ws.next_layer().connect(
      tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), server().port()));
  ws.next_layer().set_option(tcp::no_delay(true));
  ws.auto_fragment(false);
  ws.read_message_max(64 * 1024 * 1024);
  ws.handshake("127.0.0.1", "/");
  ws.binary(binary);
  std::vector<uint8_t> payload(size, 'a');
  beast::flat_buffer buffer;
  for (auto _ : state) {
    ws.write(boost::asio::buffer(payload));
    ws.read(buffer);
    buffer.consume(buffer.size());
  }
  ws.close(websocket::close_code::normal);
}

void BM_RoundTrip_Ours(benchmark::State& state) {
  runOurs(state, kSmall, false);
  state.SetItemsProcessed(state.iterations());
}
void BM_RoundTrip_Beast(benchmark::State& state) {
  runBeast(state, kSmall, false);
  state.SetItemsProcessed(state.iterations());
}
void BM_Throughput_Ours(benchmark::State& state) {
  runOurs(state, kLarge, true);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLarge));
}
void BM_Throughput_Beast(benchmark::State& state) {
  runBeast(state, kLarge, true);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLarge));
}

BENCHMARK(BM_RoundTrip_Ours)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RoundTrip_Beast)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Throughput_Ours)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Throughput_Beast)->UseRealTime()->MinTime(2.0);

// Keeps the rates of each run so the ratios can be printed after the table.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      for (const char* key : {"items_per_second", "bytes_per_second"}) {
        auto found = run.counters.find(key);
        if (found != run.counters.end()) rates[run.benchmark_name()] = found->second.value;
      }
    }
  }
  void printRatios() const {
    auto show = [&](const char* what, const std::string& ours, const std::string& theirs,
                    double scale, const char* unit) {
      if (!rates.count(ours) || !rates.count(theirs)) return;
      std::printf("%-28s ours %10.1f %s   Beast %10.1f %s   ours/Beast %.2f\n", what,
                  rates.at(ours) / scale, unit, rates.at(theirs) / scale, unit,
                  rates.at(ours) / rates.at(theirs));
    };
    show("round trips (32-byte text)", "BM_RoundTrip_Ours/min_time:2.000/real_time",
         "BM_RoundTrip_Beast/min_time:2.000/real_time", 1.0, "/s");
    show("echo throughput (1 MiB)", "BM_Throughput_Ours/min_time:2.000/real_time",
         "BM_Throughput_Beast/min_time:2.000/real_time", 1e6, "MB/s");
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
