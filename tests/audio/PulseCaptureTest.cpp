// Real capture through a private PulseAudio server: a known tone played into a null sink comes
// back, sample for sample, through QvAudioTool.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "PrivatePulseServer.h"
#include "audio/QvAudioTool.h"
#include "core/MD5Util.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/std/StdLoop.h"

namespace {

class CollectingDelegate final : public QvAudioToolDelegate {
 public:
  void audioBack(const std::string& base64) override {
    std::lock_guard<std::mutex> lock(mutex_);
    audio_.push_back(base64);
    changed_.notify_all();
  }
  void volumeBack(int64_t level) override {
    std::lock_guard<std::mutex> lock(mutex_);
    levels_.push_back(level);
    changed_.notify_all();
  }
  // Waits, with a limit, until test holds for the texts and levels so far.
  template <typename Test>
  bool waitFor(Test test, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return test(audio_, levels_); });
  }
  std::vector<std::string> audio() {
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_;
  }
  std::vector<int64_t> levels() {
    std::lock_guard<std::mutex> lock(mutex_);
    return levels_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> audio_;
  std::vector<int64_t> levels_;
};

// A 1 kHz square wave of amplitude 1000: its level is exactly 60.
std::vector<int16_t> squareTone(std::size_t samples) {
  std::vector<int16_t> tone(samples);
  for (std::size_t i = 0; i < samples; ++i) tone[i] = (i / 8) % 2 ? -1000 : 1000;
  return tone;
}

std::vector<int16_t> samplesOf(const std::vector<std::string>& texts) {
  std::vector<int16_t> out;
  for (const auto& text : texts) {
    const auto bytes = MD5Util::base64Decode(text).value_or(std::vector<uint8_t>{});
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
  }
  return out;
}

TEST(PulseCapture, CapturesAPlayedToneSampleForSample) {
  PrivatePulseServer server;
  const std::string problem = server.start();
  ASSERT_TRUE(problem.empty()) << problem;

  constexpr std::size_t kToneSamples = 16000;  // one second, 25 buffers
  const auto tone = squareTone(kToneSamples);
  const std::string rawFile = server.dir() + "/tone.raw";
  {
    // Silence first: the sink re-renders what it had already mixed when a stream joins, and the
    // monitor has passed that on by then.
    std::vector<int16_t> played(8000, 0);
    played.insert(played.end(), tone.begin(), tone.end());
    played.resize(played.size() + 1600, 0);
    std::ofstream out(rawFile, std::ios::binary);
    for (int16_t s : played) {
      const auto v = static_cast<uint16_t>(s);
      out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
    }
  }

  platform::PulseAudioInputFactory inputs;
  platform::StdQueueFactory queues;
  auto delegate = std::make_shared<CollectingDelegate>();
  auto tool = std::make_unique<QvAudioTool>(inputs, queues);
  tool->setAudioDelegate(delegate);
  ASSERT_TRUE(tool->start());
  // The monitor delivers silence while nothing plays: capture is running once that arrives.
  ASSERT_TRUE(delegate->waitFor([](auto& audio, auto&) { return audio.size() >= 2; },
                                std::chrono::seconds(10)));
  ASSERT_TRUE(server.play(rawFile));
  auto toneArrived = [&](const std::vector<std::string>& audio, auto&) {
    std::size_t nonZero = 0;
    for (int16_t s : samplesOf(audio)) nonZero += s != 0;
    return nonZero >= kToneSamples;
  };
  ASSERT_TRUE(delegate->waitFor(toneArrived, std::chrono::seconds(10)));
  tool->stop();
  // No buffer follows stop(); the levels of those sent are still on the level queue, which
  // goes with the tool.
  ASSERT_TRUE(delegate->waitFor(
      [](const std::vector<std::string>& audio, const std::vector<int64_t>& levels) {
        return levels.size() == audio.size();
      },
      std::chrono::seconds(5)));
  tool.reset();

  const auto audio = delegate->audio();
  for (const auto& text : audio) ASSERT_EQ(text.size(), 1708u);
  const auto captured = samplesOf(audio);
  ASSERT_EQ(captured.size(), audio.size() * 640);
  std::size_t first = 0;
  while (first < captured.size() && captured[first] == 0) ++first;
  ASSERT_LE(first + kToneSamples, captured.size());
  const std::vector<int16_t> played(
      captured.begin() + static_cast<std::ptrdiff_t>(first),
      captured.begin() + static_cast<std::ptrdiff_t>(first + kToneSamples));
  EXPECT_EQ(played, tone);

  // Levels come in buffer order from the level queue: 0 for silence, 60 inside the tone.
  const auto levels = delegate->levels();
  ASSERT_EQ(levels.size(), audio.size());
  int toneBuffers = 0;
  for (std::size_t b = 0; b < audio.size(); ++b) {
    const std::size_t begin = b * 640;
    const std::size_t end = begin + 640;
    if (end <= first || begin >= first + kToneSamples) {
      EXPECT_EQ(levels[b], 0) << "silent buffer " << b;
    } else if (begin >= first && end <= first + kToneSamples) {
      EXPECT_EQ(levels[b], 60) << "tone buffer " << b;
      ++toneBuffers;
    }
  }
  EXPECT_GE(toneBuffers, 23);
  server.stop();
}

}  // namespace

namespace {

TEST(PulseCapture, StopPauseAndResetLeaveTheToolRestartable) {
  PrivatePulseServer server;
  const std::string problem = server.start();
  ASSERT_TRUE(problem.empty()) << problem;

  platform::PulseAudioInputFactory inputs;
  platform::StdQueueFactory queues;
  auto delegate = std::make_shared<CollectingDelegate>();
  QvAudioTool tool(inputs, queues);
  tool.setAudioDelegate(delegate);
  auto atLeast = [](std::size_t n) {
    return [n](const std::vector<std::string>& audio, auto&) { return audio.size() >= n; };
  };

  ASSERT_TRUE(tool.start());
  ASSERT_TRUE(delegate->waitFor(atLeast(2), std::chrono::seconds(10)));
  tool.stop();
  const std::size_t afterStop = delegate->audio().size();
  // stop() returns only once the capture thread is done: nothing can follow.
  EXPECT_EQ(delegate->audio().size(), afterStop);

  ASSERT_TRUE(tool.start());
  ASSERT_TRUE(delegate->waitFor(atLeast(afterStop + 2), std::chrono::seconds(10)));
  tool.pause();
  const std::size_t afterPause = delegate->audio().size();
  tool.resetData();
  ASSERT_TRUE(tool.start());
  tool.resetData();
  ASSERT_TRUE(delegate->waitFor(atLeast(afterPause + 2), std::chrono::seconds(10)));
  for (const auto& text : delegate->audio()) EXPECT_EQ(text.size(), 1708u);
}

}  // namespace
