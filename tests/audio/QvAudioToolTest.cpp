// Capture logic over a fake input: what reaches the delegate, on which queue, and the lifetime.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ManualLoop.h"
#include "audio/QvAudioTool.h"
#include "core/MD5Util.h"

namespace {

// Held by shared_ptr so the test can still read it after the tool destroys its input. It keeps the
// stored callback, which the test calls in place of a capture thread.
struct FakeInputState {
  int starts = 0, stops = 0, pauses = 0, resets = 0;
  bool startSucceeds = true;
  bool destroyed = false;
  platform::AudioFormat format;
  std::size_t bufferBytes = 0, bufferCount = 0;
  platform::AudioInput::BufferCallback callback;
};

// Counts each control call; start() answers with startSucceeds, and the destructor marks
// destruction.
class FakeInput final : public platform::AudioInput {
 public:
  explicit FakeInput(std::shared_ptr<FakeInputState> state) : state_(std::move(state)) {}
  ~FakeInput() override { state_->destroyed = true; }
  bool start() override {
    ++state_->starts;
    return state_->startSucceeds;
  }
  std::string lastError() const override { return "no input device"; }
  void stop() override { ++state_->stops; }
  void pause() override { ++state_->pauses; }
  void reset() override { ++state_->resets; }

 private:
  std::shared_ptr<FakeInputState> state_;
};

// Keeps the format, buffer sizes and callback the tool asked for, and every input it makes shares
// this one state.
class FakeInputFactory final : public platform::AudioInputFactory {
 public:
  std::unique_ptr<platform::AudioInput> makeInput(
      const platform::AudioFormat& format, std::size_t bufferBytes, std::size_t bufferCount,
      platform::AudioInput::BufferCallback cb) override {
    state->format = format;
    state->bufferBytes = bufferBytes;
    state->bufferCount = bufferCount;
    state->callback = std::move(cb);
    return std::make_unique<FakeInput>(state);
  }
  std::shared_ptr<FakeInputState> state = std::make_shared<FakeInputState>();
};

// Records each serial queue label, then hands creation to the manual loop, so queued work runs
// only at runUntilIdle().
class LabelRecordingQueues final : public platform::QueueFactory {
 public:
  explicit LabelRecordingQueues(platform::QueueFactory& inner) : inner_(inner) {}
  std::shared_ptr<platform::Loop> makeSerialQueue(const std::string& label) override {
    labels.push_back(label);
    return inner_.makeSerialQueue(label);
  }
  std::vector<std::string> labels;

 private:
  platform::QueueFactory& inner_;
};

struct RecordingDelegate final : QvAudioToolDelegate {
  void audioBack(const std::string& base64) override { audio.push_back(base64); }
  void volumeBack(int64_t level) override { levels.push_back(level); }
  std::vector<std::string> audio;
  std::vector<int64_t> levels;
};

// Little-endian 16-bit samples alternating a, b, a, b; with an odd byte count the last byte stays
// zero.
std::vector<uint8_t> bufferOf(std::size_t bytes, int16_t a, int16_t b) {
  std::vector<uint8_t> out(bytes);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const auto v = static_cast<uint16_t>((i / 2) % 2 ? b : a);
    out[i] = static_cast<uint8_t>(v & 0xFF);
    out[i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return out;
}

class QvAudioToolTest : public ::testing::Test {
 protected:
  testsupport::ManualLoop loop;
  LabelRecordingQueues queues{loop.queueFactory()};
  FakeInputFactory inputs;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// 1280 bytes are 640 samples, which at 16 kHz is 40 ms.
TEST_F(QvAudioToolTest, OpensA16kMonoInputWithThree1280ByteBuffersAndALevelQueue) {
  QvAudioTool tool(inputs, queues);
  EXPECT_EQ(inputs.state->format.sampleRate, 16000);
  EXPECT_EQ(inputs.state->format.channels, 1);
  EXPECT_EQ(inputs.state->bufferBytes, 1280u);
  EXPECT_EQ(inputs.state->bufferCount, 3u);
  EXPECT_EQ(queues.labels, std::vector<std::string>{"com.quorvel.volume"});
  EXPECT_EQ(inputs.state->starts, 0);  // recording waits for start()
}

struct BufferCase {
  int16_t a, b;  // alternating sample values
  int64_t level;
};

// The table's levels fit 20·log10 of the mean absolute sample, rounded down. For example, {3, 0}
// has a mean of 1.5, giving about 3.5, so 3, and {1000, -1000} gives exactly 60.
TEST_F(QvAudioToolTest, EachBufferGoesOutAsBase64AtOnceAndItsLevelFromTheQueue) {
  const BufferCase cases[] = {{0, 0, 0},     {1000, -1000, 60},    {1, -1, 0},
                              {10, -10, 20}, {-32768, -32768, 90}, {3, 0, 3}};
  QvAudioTool tool(inputs, queues);
  tool.setAudioDelegate(delegate);
  ASSERT_TRUE(tool.start());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
    delegate->audio.clear();
    delegate->levels.clear();
    const auto buffer = bufferOf(1280, c.a, c.b);
    inputs.state->callback(buffer.data(), buffer.size());

    ASSERT_EQ(delegate->audio.size(), 1u);
    // Base64 of 1280 bytes takes 4·⌈1280/3⌉ = 1708 characters, and since 1280 = 3·426 + 2 the last
    // group ends in one '='.
    EXPECT_EQ(delegate->audio[0].size(), 1708u);
    EXPECT_EQ(delegate->audio[0].back(), '=');
    EXPECT_EQ(MD5Util::base64Decode(delegate->audio[0]), buffer);
    // The audio is sent inside the callback, but the level goes through the volume queue and
    // appears only once the loop runs.
    EXPECT_TRUE(delegate->levels.empty());  // not on the capture thread

    loop.runUntilIdle();
    EXPECT_EQ(delegate->levels, std::vector<int64_t>{c.level});
  }
}

// Zero or one byte holds no whole 16-bit sample, so no audio and no level go out. The following
// 2-byte buffer holds sample 5, which encodes as "BQA=" with level 13.
TEST_F(QvAudioToolTest, AnEmptyCallbackSendsNothingAndCaptureGoesOn) {
  QvAudioTool tool(inputs, queues);
  tool.setAudioDelegate(delegate);
  tool.start();
  const auto one = bufferOf(2, 5, 5);
  inputs.state->callback(one.data(), 0);
  inputs.state->callback(one.data(), 1);  // less than one packet
  loop.runUntilIdle();
  EXPECT_TRUE(delegate->audio.empty());
  EXPECT_TRUE(delegate->levels.empty());

  inputs.state->callback(one.data(), one.size());
  loop.runUntilIdle();
  EXPECT_EQ(delegate->audio, std::vector<std::string>{"BQA="});
  EXPECT_EQ(delegate->levels, std::vector<int64_t>{13});
}

// Each control reaches the input once. After stop(), a late buffer is dropped, and destroying the
// tool after a restart stops the input again and destroys it.
TEST_F(QvAudioToolTest, ControlsReachTheInputAndDroppingReleasesIt) {
  auto tool = std::make_unique<QvAudioTool>(inputs, queues);
  tool->setAudioDelegate(delegate);
  tool->start();
  tool->pause();
  tool->resetData();
  EXPECT_EQ(inputs.state->starts, 1);
  EXPECT_EQ(inputs.state->pauses, 1);
  EXPECT_EQ(inputs.state->resets, 1);

  tool->stop();
  EXPECT_EQ(inputs.state->stops, 1);
  // A buffer the input still hands over after stop is not sent.
  const auto buffer = bufferOf(1280, 100, 100);
  inputs.state->callback(buffer.data(), buffer.size());
  EXPECT_TRUE(delegate->audio.empty());

  tool->start();
  tool.reset();
  EXPECT_EQ(inputs.state->stops, 2);
  EXPECT_TRUE(inputs.state->destroyed);
}

// start() reports the input's result, and a refused start does not block a later one.
TEST_F(QvAudioToolTest, AStartTheAudioSystemRefusesIsReported) {
  inputs.state->startSucceeds = false;
  QvAudioTool tool(inputs, queues);
  EXPECT_FALSE(tool.start());
  inputs.state->startSucceeds = true;
  EXPECT_TRUE(tool.start());
}

// The buffer leaves a level task on the queue. Once the tool and the delegate are gone, watch
// expiring shows nothing else holds the delegate strongly, and running the queue must end with no
// work left.
TEST_F(QvAudioToolTest, ALevelStillQueuedWhenToolAndDelegateAreGoneIsDropped) {
  auto tool = std::make_unique<QvAudioTool>(inputs, queues);
  tool->setAudioDelegate(delegate);
  tool->start();
  const auto buffer = bufferOf(1280, 1000, -1000);
  inputs.state->callback(buffer.data(), buffer.size());
  tool.reset();
  std::weak_ptr<RecordingDelegate> watch = delegate;
  delegate.reset();
  EXPECT_TRUE(watch.expired());
  loop.runUntilIdle();  // must neither touch the tool nor the delegate
  EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
