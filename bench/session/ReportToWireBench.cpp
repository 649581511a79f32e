// Device audio report to dictation frame on the wire, in process, on real threads: encoded audio
// reports are posted to the main loop at the device's rate (one every 15 ms, as the HID reader
// thread does), go through the device controller, the decoder, the voice session and the
// dictation client, and a local WebSocket server notes when each frame is read.
//
// Each report's audio is on the wire once the server has read as much PCM as it and all before
// it decode to. "per report" includes the wait for the rest of its 45 ms chunk; "per chunk"
// counts from the report that completed the chunk, which is the pipeline's own latency.
//
// Usage: bench_report_to_wire [reports] [stall-ms]   (default 2000 reports, 30 s of audio)
// With stall-ms, the main loop is blocked that long halfway through, and the time the backlog
// takes to reach the wire after it is printed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <thread>
#include <vector>

#include "FakeHidBackend.h"
#include "SbcVariantEncoder.h"
#include "core/CoreServices.h"
#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "device/DeviceAudioPath.h"
#include "device/DeviceEnvironment.h"
#include "device/QvHidDevice.h"
#include "platform/Clock.h"
#include "platform/NetworkInfo.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/std/StdLoop.h"
#include "session/DeviceVoiceSession.h"
#include "speech/QvWebSocketAsrSocket.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr platform::HidHandle kHandle = 1;
constexpr auto kReportInterval = std::chrono::milliseconds(15);
constexpr std::size_t kPcmPerReport = 480;

// The dictation service's side: reads every frame and notes when it came and how much PCM had
// arrived in total by then.
class FrameServer {
 public:
  struct Frame {
    Clock::time_point at;
    std::size_t pcmTotal;
  };

  FrameServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listenFd_, 4);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
    thread_.detach();  // reads until the program ends
  }
  uint16_t port() const { return port_; }

  bool waitConnected() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return connected_; });
  }
  bool waitPcm(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return !frames_.empty() && frames_.back().pcmTotal >= bytes; });
  }
  std::vector<Frame> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  void serve() {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    boost::asio::io_context io;
    try {
      tcp::socket raw(io, tcp::v4(), fd);
      raw.set_option(tcp::no_delay(true));
      websocket::stream<tcp::socket> ws(std::move(raw));
      ws.accept();
      notify([&] { connected_ = true; });
      beast::flat_buffer buffer;
      std::size_t total = 0;
      for (;;) {
        ws.read(buffer);
        const auto at = Clock::now();
        total += pcmBytes(beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
        notify([&] { frames_.push_back({at, total}); });
      }
    } catch (const std::exception&) {
      // The client closed the connection: the run is over.
    }
  }
  // The decoded size of a frame's Base64 audio.
  static std::size_t pcmBytes(const std::string& text) {
    auto frame = nlohmann::json::parse(text, nullptr, false);
    if (!frame.is_object() || !frame.contains("data")) return 0;
    const auto& audio = frame["data"].value("audio", std::string());
    std::size_t padding = 0;
    for (auto it = audio.rbegin(); it != audio.rend() && *it == '='; ++it) ++padding;
    return audio.size() / 4 * 3 - padding;
  }
  template <typename Fn>
  void notify(Fn fn) {
    {
      std::lock_guard lock(mutex_);
      fn();
    }
    changed_.notify_all();
  }

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool connected_ = false;
  std::vector<Frame> frames_;
};

class UpNetwork final : public platform::NetworkInfo {
 public:
  bool isReachable() const override { return true; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
};

class NoKeyboard final : public platform::Keyboard {
 public:
  bool isAvailable() override { return true; }
  bool typePrintable(const std::string&) override { return true; }
  bool pressReturn() override { return true; }
  bool paste() override { return true; }
  bool copy() override { return true; }
};

template <typename Fn>
void onLoop(platform::Loop& loop, Fn fn) {
  std::promise<void> done;
  loop.post([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

// Encoded reports of a voice-like sweep, as the device sends them (id 0x1B, payload at 2).
std::vector<std::vector<uint8_t>> makeReports(std::size_t count) {
  std::vector<int16_t> pcm(count * 240 + 240);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    pcm[i] = static_cast<int16_t>(8000.0 * std::sin(2 * std::numbers::pi * (200.0 + 50.0 * t) * t));
  }
  audiotools::SbcVariantEncoder encoder;
  std::vector<std::vector<uint8_t>> reports;
  for (const auto& payload : encoder.encodeReports(pcm.data(), pcm.size())) {
    if (reports.size() == count) break;
    std::vector<uint8_t> report(64, 0);
    report[0] = 0x1B;
    std::copy(payload.begin(), payload.end(), report.begin() + DeviceAudioPath::kPayloadOffset);
    reports.push_back(std::move(report));
  }
  return reports;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void printPercentiles(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%-28s no samples\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
  };
  std::printf("%-28s n=%zu  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what, values.size(),
              at(0.50), at(0.99), values.back());
}

struct Run {
  std::vector<Clock::time_point> arrivals;
  double feederLateMaxMs = 0;
  std::shared_ptr<std::atomic<Clock::rep>> stallEnd;  // none: no stall was asked for
};

// Posts each report to the main loop on the device's schedule, as the HID reader thread does.
Run feed(platform::Loop& mainLoop, FakeHidBackend& backend,
         const std::vector<std::vector<uint8_t>>& reports, std::chrono::milliseconds stall) {
  Run run;
  run.arrivals.reserve(reports.size());
  const auto start = Clock::now();
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const auto due = start + kReportInterval * i;
    std::this_thread::sleep_until(due);
    const auto now = Clock::now();
    run.feederLateMaxMs = std::max(run.feederLateMaxMs, ms(now - due));
    run.arrivals.push_back(now);
    if (stall.count() > 0 && i == reports.size() / 2) {
      run.stallEnd = std::make_shared<std::atomic<Clock::rep>>(0);
      mainLoop.post([stall, end = run.stallEnd] {
        std::this_thread::sleep_for(stall);
        *end = Clock::now().time_since_epoch().count();
      });
    }
    mainLoop.post([&backend, &report = reports[i]] { backend.input(kHandle, report); });
  }
  return run;
}

// How long after the main loop stall the wire had every whole chunk of audio that had arrived
// by its end, and in how many frames.
void printDrain(const Run& run, const std::vector<FrameServer::Frame>& frames) {
  const Clock::time_point end{Clock::duration(run.stallEnd->load())};
  std::size_t arrived = 0;
  while (arrived < run.arrivals.size() && run.arrivals[arrived] <= end) ++arrived;
  const std::size_t needed = arrived / 3 * DeviceAudioPath::kEncodedChunk;
  std::size_t before = 0;
  while (before < frames.size() && frames[before].at <= end) ++before;
  for (std::size_t i = before; i < frames.size(); ++i) {
    if (frames[i].pcmTotal < needed) continue;
    std::printf("after the stall the backlog was on the wire in %.2f ms, %zu frames\n",
                ms(frames[i].at - end), i - before + 1);
    return;
  }
  std::printf("after the stall the backlog never reached the wire\n");
}

void report(const Run& run, const std::vector<FrameServer::Frame>& frames) {
  std::vector<double> perReport;
  std::vector<double> perChunk;
  std::size_t frame = 0;
  // A last report short of a whole chunk waits for audio that never comes.
  const std::size_t measured = run.arrivals.size() / 3 * 3;
  for (std::size_t i = 0; i < measured; ++i) {
    const std::size_t needed = (i + 1) * kPcmPerReport;
    while (frame < frames.size() && frames[frame].pcmTotal < needed) ++frame;
    if (frame == frames.size()) break;
    const double latency = ms(frames[frame].at - run.arrivals[i]);
    perReport.push_back(latency);
    if (needed % DeviceAudioPath::kEncodedChunk == 0) perChunk.push_back(latency);
  }
  double longestGap = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    longestGap = std::max(longestGap, ms(frames[i].at - frames[i - 1].at));
  }
  printPercentiles("report to wire, per report", perReport);
  printPercentiles("report to wire, per chunk", perChunk);
  std::printf(
      "frames %zu, longest gap between frames %.2f ms, feeder woke late by at most "
      "%.2f ms\n",
      frames.size(), longestGap, run.feederLateMaxMs);
  if (run.stallEnd) printDrain(run, frames);
  if (perReport.size() < measured) {
    std::printf("only %zu of %zu reports reached the wire\n", perReport.size(), measured);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  const std::chrono::milliseconds stall(argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0);
  const auto reports = makeReports(count);
  // Its reading thread may still be closing when main returns: it lives as long as the process.
  static auto* serverInstance = new FrameServer();
  FrameServer& server = *serverInstance;

  std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  int status = 0;
  {
    QvConfig config(dir + "/settings.json");
    config.setConfig("typing_mode", "1");
    platform::StdLoop mainLoop;
    mainLoop.start();
    core::NotificationCenter center;
    UpNetwork network;
    core::ScopedCoreServices services(
        {&platform::SystemClock::instance(), &mainLoop, &center, &network});
    platform::StdQueueFactory queues;
    platform::LinuxStreamConnector connector;
    platform::OpenSslRandom random;
    QvWebSocketAsrSocketFactory sockets{QvWebSocket::Services{connector, random}, mainLoop};
    NoKeyboard keyboard;
    FakeHidBackend backend;

    DeviceEnvironment env;
    env.mainLoop = &mainLoop;
    env.queues = &queues;
    env.config = &config;
    const ServiceEndpoint dictation{"ws", "127.0.0.1:" + std::to_string(server.port())};
    env.makeVoiceHooks = [&](QvHidDevice& owner) -> std::unique_ptr<VoiceSessionHooks> {
      return std::make_unique<DeviceVoiceSession>(
          owner,
          DeviceVoiceSession::Services{mainLoop, queues, config, sockets, dictation, keyboard});
    };
    std::unique_ptr<QvHidDevice> device;
    onLoop(mainLoop, [&] {
      device = std::make_unique<QvHidDevice>(
          platform::HidDeviceDescription{kHandle, 0x248A, 0x8100, 64, 64}, backend, env, nullptr);
      backend.input(kHandle, FakeHidBackend::vendor(0x69));
      device->asr();
    });

    if (!server.waitConnected()) {
      std::fprintf(stderr, "the dictation client never connected\n");
      status = 1;
    } else {
      const Run run = feed(mainLoop, backend, reports, stall);
      const std::size_t expected =
          reports.size() / 3 * DeviceAudioPath::kEncodedChunk;  // whole chunks only
      if (!server.waitPcm(expected)) std::fprintf(stderr, "audio missing on the wire\n");
      report(run, server.frames());
    }
    onLoop(mainLoop, [&] {
      device->stop();
      device.reset();
    });
    mainLoop.stop();
    config.flush();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
