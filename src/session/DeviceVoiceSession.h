#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "audio/QvAudioToolDelegate.h"
#include "device/DictationSink.h"
#include "device/VoiceSessionHooks.h"
#include "platform/AudioInput.h"
#include "platform/Keyboard.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/Pasteboard.h"
#include "session/QvCorrectWindowControl.h"
#include "session/QvVoiceWindowDelegate.h"
#include "session/QvWaveWindowControl.h"
#include "session/VoiceHandOver.h"
#include "session/VoiceSessionOwner.h"
#include "session/VoiceTextDelivery.h"
#include "session/VoiceWindowViews.h"
#include "speech/QvAsrTool.h"
#include "speech/QvAsrToolDelegate.h"
#include "translate/QvTranslateToolDelegate.h"
#include "translate/Translator.h"

class QvAudioTool;
class QvHidDevice;

// The voice session of one device controller: its dictation client, its voice windows, the
// computer microphone for models that record from it, and the delivery of what was recognised.
// The controller starts and stops it through its hooks; the dictation client, the windows and
// the microphone call back into it.
//
// What runs where: the hooks and the windows on the main loop; result, reviserText and isLast on
// the dictation client's result queue; typing on the delivery's typing queue; audio from the
// microphone on its capture thread.
class DeviceVoiceSession final : public VoiceSessionHooks,
                                 public DictationSink,
                                 private QvAsrToolDelegate,
                                 private QvTranslateToolDelegate,
                                 private QvVoiceWindowDelegate {
 public:
  struct Services {
    platform::Loop& mainLoop;
    platform::QueueFactory& queues;
    QvConfig& config;
    AsrSocketFactory& sockets;
    ServiceEndpoint dictation;
    platform::Keyboard& keyboard;
    VoiceWindowFactory* windows = nullptr;              // none: no voice windows
    platform::AudioInputFactory* microphone = nullptr;  // none: the computer microphone is off
    platform::Pasteboard* pasteboard = nullptr;         // none: copyText does nothing
    VoiceHandOver* aiHandOver = nullptr;                // voice to the AI application
    VoiceHandOver* controlHandOver = nullptr;           // voice control
    // The translation client of voice translation, made once per session; none: the function
    // types nothing and says so.
    std::function<std::unique_ptr<Translator>()> makeTranslator;
    // Starts select-text translation (main loop); none: the gesture is only logged.
    std::function<void()> startSelectText;
  };

  DeviceVoiceSession(QvHidDevice& device, Services services);
  // A session for another kind of owner (tests, keyboard-hotkey devices).
  DeviceVoiceSession(std::unique_ptr<VoiceSessionOwner> owner, Services services);
  ~DeviceVoiceSession() override;

  // Hooks from the device controller (main loop).
  void dictationDisconnect() override;
  void dictationConnect(int64_t asrType, int64_t typingMode) override;
  void dictationDestroy() override;
  void startMicrophone() override;
  void stopMicrophone() override;
  void startWave() override;
  void stopWave() override;
  void startHC() override;
  DictationSink* dictation() override { return this; }
  void addVolume(double level) override;

  // Puts the printable characters of the text on the clipboard (on the main loop) and pastes
  // them into the focused application (Control+V, on the typing queue after what is typed).
  void copyText(const std::string& text);

  // Audio for the dictation client, from the device or the microphone (any thread).
  void writeData(std::string base64) override;

  QvAsrTool& asrTool() { return *asrTool_; }

 private:
  class MicrophoneRelay;

  // The dictation client's callbacks.
  void result(const std::string& text, int64_t type, bool last, const std::string& form,
              const std::optional<std::string>& to) override;
  void reviserText(const std::string& text, int64_t type) override;
  void asrError(const std::string& message) override;
  // The translation client's answers (main loop).
  void traText(const std::string& text, const std::string& originalText, int32_t type,
               bool last) override;
  void traFailed(const std::string& reason, const std::string& originalText, int32_t type,
                 bool last) override;
  // The windows' close buttons.
  void useCloseWave() override;
  void useCloseCorrectIcon() override;

  void stopOnMainLoop();
  // An utterance of a function that does not type it; logged when nothing takes it.
  void handOver(const std::string& text, VoiceHandOver* to);
  // A voice-translation result from the result queue: translated on the main loop.
  void translate(const std::string& text, bool last, const std::string& from,
                 const std::optional<std::string>& to);

  std::unique_ptr<VoiceSessionOwner> owner_;
  Services services_;
  std::unique_ptr<QvAsrTool> asrTool_;
  std::unique_ptr<Translator> translator_;  // main loop only
  VoiceTextDelivery delivery_;

  std::unique_ptr<WaveWindowView> waveView_;
  std::unique_ptr<CorrectWindowView> correctView_;
  std::unique_ptr<QvWaveWindowControl> waveWindow_;
  std::unique_ptr<QvCorrectWindowControl> correctWindow_;

  std::shared_ptr<MicrophoneRelay> microphoneRelay_;
  std::unique_ptr<QvAudioTool> audioTool_;

  // What the result queue needs of the running function, captured on the main loop at start.
  std::mutex optionsMutex_;
  VoiceTextDelivery::Options options_;
  int64_t waveMode_ = 1;
  std::atomic<bool> typing_{false};  // voice typing runs (not yet stopped)

  platform::LifetimeToken alive_;
};
