// The microphone path for real: tone-coded speech played into a private PulseAudio server is
// captured by the session's microphone, streamed to the local dictation service, and the
// recognised text is typed, on real threads and real time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "PrivatePulseServer.h"
#include "ServiceEmulator.h"
#include "SpeechFakes.h"
#include "TempDir.h"
#include "ToneCode.h"
#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/std/StdLoop.h"
#include "session/DeviceVoiceSession.h"
#include "speech/QvWebSocketAsrSocket.h"

namespace {

// Typing recorded from the typing queue's thread; the test waits for it.
class WaitingKeyboard final : public platform::Keyboard {
 public:
  bool isAvailable() override { return true; }
  bool typePrintable(const std::string& utf8) override {
    std::lock_guard lock(mutex_);
    typed_ += utf8;
    grew_.notify_all();
    return true;
  }
  bool pressReturn() override { return typePrintable("\n"); }
  bool paste() override { return true; }
  bool copy() override { return true; }
  std::string waitFor(std::size_t bytes, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    grew_.wait_for(lock, limit, [&] { return typed_.size() >= bytes; });
    return typed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable grew_;
  std::string typed_;
};

class StillOwner final : public VoiceSessionOwner {
 public:
  Options voiceOptions() const override { return {false, false, 1}; }
  void stop() override {}
};

// Runs fn on the loop's thread and waits for it.
template <typename Fn>
void onLoop(platform::Loop& loop, Fn fn) {
  std::promise<void> done;
  loop.post([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace

TEST(MicrophoneVoiceTyping, SpeechFromTheComputerMicrophoneIsTyped) {
  PrivatePulseServer pulse;
  const std::string pulseProblem = pulse.start();
  ASSERT_EQ(pulseProblem, "");
  ServiceEmulator emulator;
  ASSERT_NE(emulator.port(), 0) << emulator.startError();

  testsupport::TempDir dir;
  QvConfig config(dir.file("settings.json"));
  config.setConfig("typing_mode", "1");  // whole sentences: one result at the end
  platform::StdLoop mainLoop;
  mainLoop.start();
  core::NotificationCenter center;
  FakeNetwork network;
  core::ScopedCoreServices services(
      {&platform::SystemClock::instance(), &mainLoop, &center, &network});
  platform::StdQueueFactory queues;
  platform::LinuxStreamConnector connector;
  platform::OpenSslRandom random;
  QvWebSocketAsrSocketFactory sockets{QvWebSocket::Services{connector, random}, mainLoop};
  platform::PulseAudioInputFactory microphone;
  WaitingKeyboard keyboard;

  std::unique_ptr<DeviceVoiceSession> session;
  onLoop(mainLoop, [&] {
    session = std::make_unique<DeviceVoiceSession>(
        std::make_unique<StillOwner>(),
        DeviceVoiceSession::Services{mainLoop, queues, config, sockets,
                                     ServiceEndpoint{"ws", emulator.host()}, keyboard, nullptr,
                                     &microphone, nullptr});
    session->dictationConnect(0, 1);
    session->startMicrophone();
  });

  // Half a second of silence first: a null sink drops the start of a stream that just joined.
  const std::string text = "你好，世界。";
  const auto speech = ToneCode::encodeBytes(text, 600, 300);
  const std::string raw = dir.file("speech.raw");
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(speech.data()),
             static_cast<std::streamsize>(speech.size()));
  ASSERT_TRUE(pulse.play(raw));

  onLoop(mainLoop, [&] {
    session->stopMicrophone();
    session->dictationDisconnect();  // what is queued still goes out, then the end frame
  });
  EXPECT_EQ(keyboard.waitFor(text.size(), std::chrono::seconds(30)), text);
  onLoop(mainLoop, [&] { session.reset(); });
  mainLoop.stop();
}
