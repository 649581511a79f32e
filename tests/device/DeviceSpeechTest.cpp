// From the simulated user's voice to the dictation client's input: the simulator speaks a
// tone-coded sentence while the left key is held, the device controller delivers chunks, and
// the service emulator's recogniser hears the sentence in them. Encoded and PCM reports, in
// process on virtual time and with the simulator program over its socket.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "ChildProcess.h"
#include "DeviceTestBed.h"
#include "ProgramEnvironment.h"
#include "ScriptRunner.h"
#include "SimHidBackend.h"
#include "SpeechCapture.h"
#include "ToneCode.h"
#include "WavFile.h"
#include "core/QvConfig.h"
#include "device/QvHidDeviceManager.h"
#include "platform/linux/SocketHidBackend.h"
#include "platform/std/StdLoop.h"

namespace {

const std::string kSentence = "今天天气很好";
// The key is held until the device has recorded all it was told to say, however late the
// program's start-record reaches it.
const std::string kHoldUntilSaid = "until said";

struct Format {
  const char* name;
  bool pcm;
  std::size_t chunkSize;
  int64_t chunkMs;
};

const Format kFormats[] = {{"encoded", false, 1440, 45}, {"pcm", true, 1120, 35}};

void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

class DeviceSpeechTest : public ::testing::TestWithParam<Format> {};

std::string formatName(const ::testing::TestParamInfo<Format>& info) {
  return info.param.name;
}

}  // namespace

// The device manager and the simulator in process, on virtual time.
class SimulatedDesk {
 public:
  SimulatedDesk()
      : sim(bed.loop,
            [this](const std::string& line) {
              trace.push_back(line);
              if (line.rfind("audio start", 0) == 0) streamStart.push_back(bed.loop.nowMs());
              if (line.rfind("audio stop", 0) == 0) streamStop.push_back(bed.loop.nowMs());
            }),
        manager(sim, environment()),
        runner(bed.loop, sim) {}

  // Plugs the device, holds the left key while `speech` steps run until `hold` is done, releases
  // it.
  void holdLeftKeyAnd(const std::string& speech, bool pcm,
                      const std::string& hold = kHoldUntilSaid) {
    std::string error;
    auto steps = devsim::DevsimScript::parse(std::string(pcm ? "pcm on;" : "") +
                                                 "model c4; plug; wait 2500; press left; " +
                                                 speech + "; " + hold + "; release left",
                                             error);
    ASSERT_TRUE(steps) << error;
    runner.add(*steps);
    ASSERT_TRUE(manager.init());
    for (int step = 0; step < 600 && !runner.idle(); ++step) bed.loop.advance(100);
    ASSERT_TRUE(runner.idle());
    bed.loop.advance(1000);
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(streamStart.size(), 1u);
    ASSERT_EQ(streamStop.size(), 1u);
    EXPECT_FALSE(sim.device(1).streaming());
  }
  std::vector<std::string> chunks() const {
    if (!capture) return {};
    return capture->chunks();
  }

  DeviceTestBed bed;
  std::vector<std::string> trace;
  std::vector<int64_t> streamStart, streamStop;
  devsim::SimHidBackend sim;
  SpeechCapture* capture = nullptr;
  QvHidDeviceManager manager;
  devsim::ScriptRunner runner;

 private:
  DeviceEnvironment environment() {
    DeviceEnvironment env = bed.environment();
    env.makeVoiceHooks = [this](QvHidDevice&) {
      auto made = std::make_unique<SpeechCapture>();
      capture = made.get();
      return made;
    };
    return env;
  }
};

// How long the simulator said its speech lasts: "say TEXT (N ms)".
int64_t spokenMs(const std::string& output) {
  const auto line = output.find("say ");
  const auto open = output.find(" (", line);
  if (line == std::string::npos || open == std::string::npos) return -1;
  return std::stoll(output.substr(open + 2));
}

std::string hearChunks(const std::vector<std::string>& chunks, const Format& format) {
  std::vector<uint8_t> pcm;
  std::string problem;
  if (!joinChunks(chunks, format.chunkSize, pcm, problem)) return problem;
  return hear(pcm);
}

TEST_P(DeviceSpeechTest, HeldKeyAndASpokenSentenceReachTheDictationClientIntact) {
  const Format format = GetParam();
  SimulatedDesk desk;
  ASSERT_NO_FATAL_FAILURE(desk.holdLeftKeyAnd("say " + kSentence, format.pcm));
  const auto chunks = desk.chunks();
  // The device's pace: a chunk every 45 ms (encoded) or 35 ms (PCM) of the time it streamed.
  const int64_t streamed = desk.streamStop[0] - desk.streamStart[0];
  EXPECT_NEAR(static_cast<double>(chunks.size()), static_cast<double>(streamed / format.chunkMs),
              1.0);
  EXPECT_EQ(hearChunks(chunks, format), kSentence);
}

TEST_P(DeviceSpeechTest, AWavFileIsSpokenToo) {
  const Format format = GetParam();
  const std::string file =
      (std::filesystem::temp_directory_path() /
       ("tessaly-speak-" + std::to_string(getpid()) + "-" + format.name + ".wav"))
          .string();
  audiotools::WavFile wav;
  wav.sampleRate = 16000;
  wav.channels = 1;
  wav.samples = ToneCode::encode("好的, OK");
  ASSERT_TRUE(wav.write(file));
  SimulatedDesk desk;
  ASSERT_NO_FATAL_FAILURE(desk.holdLeftKeyAnd("speak " + file, format.pcm));
  std::filesystem::remove(file);
  EXPECT_EQ(hearChunks(desk.chunks(), format), "好的, OK");
}

TEST(DeviceSpeech, AFileThatWillNotDoIsRefusedAndOnlySilenceIsSent) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("tessaly-stereo-" + std::to_string(getpid()) + ".wav"))
                               .string();
  audiotools::WavFile stereo;
  stereo.sampleRate = 16000;
  stereo.channels = 2;
  stereo.samples = std::vector<int16_t>(32000, 5000);
  ASSERT_TRUE(stereo.write(file));
  SimulatedDesk desk;
  ASSERT_NO_FATAL_FAILURE(
      desk.holdLeftKeyAnd("speak " + file + "; speak /nonexistent.wav", false, "hold 3200"));
  std::filesystem::remove(file);
  EXPECT_EQ(std::count_if(
                desk.trace.begin(), desk.trace.end(),
                [](const std::string& line) { return line.rfind("error cannot speak", 0) == 0; }),
            2);
  const auto chunks = desk.chunks();
  EXPECT_GT(chunks.size(), 60u);
  std::vector<uint8_t> pcm;
  std::string problem;
  ASSERT_TRUE(joinChunks(chunks, 1440, pcm, problem)) << problem;
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; }));
}

// The simulator as its own program: script steps from its standard input, reports over the
// socket, the device manager on a loop thread of this process.
TEST_P(DeviceSpeechTest, TheSimulatorProgramSpeaksOverItsSocket) {
  const Format format = GetParam();
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("tessaly-speech-" + std::to_string(getpid()) + "-" + format.name))
                              .string();
  std::filesystem::create_directories(dir);
  const std::string socket = dir + "/devsim.sock";
  std::vector<std::string> argv = {DEVSIM_BINARY, "--socket", socket, "--model", "c4"};
  if (format.pcm) argv.push_back("--pcm");
  ChildProcess sim(argv, {"PATH=" + testsupport::envOr("PATH", "/usr/bin:/bin")});
  ASSERT_TRUE(sim.started());
  ASSERT_NE(sim.waitFor("listening"), std::string::npos) << sim.output();

  platform::StdLoop loop;
  platform::StdQueueFactory queues;
  core::NotificationCenter center;
  std::mutex mutex;
  std::condition_variable changed;
  bool connected = false;
  center.addObserver("device_num_change", [&](const core::Notification& n) {
    QvHidDevice* const* device = n.objectAs<QvHidDevice*>();
    if (!device || !(*device)->isConnect()) return;
    std::lock_guard lock(mutex);
    connected = true;
    changed.notify_all();
  });
  core::ScopedCoreServices services({&platform::SystemClock::instance(), &loop, &center, nullptr});
  QvConfig config(dir + "/settings.json");
  SpeechCapture* capture = nullptr;
  DeviceEnvironment env;
  env.mainLoop = &loop;
  env.queues = &queues;
  env.config = &config;
  env.makeVoiceHooks = [&](QvHidDevice&) {
    auto made = std::make_unique<SpeechCapture>();
    capture = made.get();
    return made;
  };
  platform::SocketHidBackend backend(loop, socket);
  auto manager = std::make_unique<QvHidDeviceManager>(backend, env);
  loop.start();
  loop.post([&] { manager->init(); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return connected; }))
        << sim.output();
  }

  sim.writeLine("press left; say " + kSentence + "; " + kHoldUntilSaid + "; release left");
  const std::size_t stopped = sim.waitFor("audio stop");
  EXPECT_NE(stopped, std::string::npos) << sim.output();
  EXPECT_NE(sim.output().find(format.pcm ? "audio start pcm" : "audio start encoded"),
            std::string::npos);

  // Read on the loop, after what it still held was delivered, before the controllers go.
  std::promise<std::vector<std::string>> done;
  loop.post([&] {
    done.set_value(capture ? capture->chunks() : std::vector<std::string>{});
    manager->disConnect();
  });
  auto chunks = done.get_future();
  ASSERT_EQ(chunks.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto delivered = chunks.get();
  loop.stop();
  manager.reset();
  sim.terminate();
  config.flush();  // no rewrite may run while the folder goes
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  std::vector<uint8_t> pcm;
  std::string problem;
  ASSERT_TRUE(joinChunks(delivered, format.chunkSize, pcm, problem)) << problem;
  // Every whole chunk of the sentence arrived; the last one may wait for more audio.
  EXPECT_GE(static_cast<int64_t>(delivered.size()) * format.chunkMs + format.chunkMs,
            spokenMs(sim.output()))
      << sim.output();
  EXPECT_EQ(hear(pcm), kSentence);
}

INSTANTIATE_TEST_SUITE_P(Formats, DeviceSpeechTest, ::testing::ValuesIn(kFormats), formatName);
