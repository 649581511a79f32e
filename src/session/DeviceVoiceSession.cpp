/*
 * Holds one voice session together. The constructor builds the dictation client, the optional wave
 * and correction windows, a microphone relay and an optional translator from the services. The
 * owner's hooks then connect the client and start the microphone and windows. Results arrive on
 * the client's result queue and are routed by type: 0 is typed, 1 is translated, 2 and 3 are
 * handed over, and any other type is logged. Values the result queue reads are copied under
 * optionsMutex_ at connect time. Every posted task checks a watch of alive_, so it does nothing
 * after the destructor ends the token.
 */
#include "session/DeviceVoiceSession.h"

#include "audio/QvAudioTool.h"
#include "core/QvUtils.h"
#include "device/QvHidDevice.h"

// Forwards the microphone's buffers; the capture holds it weakly, so it may outlive the session
// only as long as a callback already running.
class DeviceVoiceSession::MicrophoneRelay final : public QvAudioToolDelegate {
 public:
  MicrophoneRelay(DeviceVoiceSession& session, platform::Loop& mainLoop,
                  platform::LifetimeToken::Watch alive)
      : session_(session), mainLoop_(mainLoop), alive_(std::move(alive)) {}

  void audioBack(const std::string& base64) override {
    // Audio goes straight through on the capture thread, while volume is posted to the main loop,
    // where the windows live.
    if (!alive_.expired()) session_.writeData(base64);
  }
  void volumeBack(int64_t level) override {
    // The posted task copies the watch and a raw session pointer rather than using this relay,
    // which may be gone by the time the task runs.
    auto alive = alive_;
    DeviceVoiceSession* session = &session_;
    mainLoop_.post([alive, session, level] {
      if (!alive.expired()) session->addVolume(static_cast<double>(level));
    });
  }

 private:
  DeviceVoiceSession& session_;
  platform::Loop& mainLoop_;
  platform::LifetimeToken::Watch alive_;
};

VoiceSessionOwner::Options DeviceVoiceOwner::voiceOptions() const {
  const RecordingSlot& slot = device_.slot();
  return {slot.usePunctunation, slot.useLineFeed, slot.waveMode};
}

void DeviceVoiceOwner::stop() {
  device_.stop();
}

DeviceVoiceSession::DeviceVoiceSession(QvHidDevice& device, Services services)
    : DeviceVoiceSession(std::make_unique<DeviceVoiceOwner>(device), std::move(services)) {}

DeviceVoiceSession::DeviceVoiceSession(std::unique_ptr<VoiceSessionOwner> owner, Services services)
    : owner_(std::move(owner)),
      services_(std::move(services)),
      asrTool_(std::make_unique<QvAsrTool>(
          QvAsrTool::Services{services_.config, services_.queues, services_.sockets,
                              services_.dictation, services_.mainLoop})),
      delivery_(services_.queues, services_.keyboard) {
  asrTool_->setAsrDelegate(this);
  if (services_.windows) {
    waveView_ = services_.windows->makeWaveWindow();
    correctView_ = services_.windows->makeCorrectWindow();
    if (waveView_) {
      waveWindow_ = std::make_unique<QvWaveWindowControl>(services_.mainLoop, *waveView_);
      waveWindow_->setDelegate(this);
    }
    if (correctView_) {
      correctWindow_ = std::make_unique<QvCorrectWindowControl>(services_.mainLoop, *correctView_);
      correctWindow_->setDelegate(this);
    }
  }
  // The relay is shared and carries a watch of alive_, so its callbacks become no-ops once the
  // session is ending.
  microphoneRelay_ = std::make_shared<MicrophoneRelay>(*this, services_.mainLoop, alive_.watch());
  if (services_.makeTranslator) translator_ = services_.makeTranslator();
  if (translator_) translator_->set_delegate(this);
}

DeviceVoiceSession::~DeviceVoiceSession() {
  // Ending the token first turns pending posted tasks and relay callbacks into no-ops. The session
  // then detaches from the dictation client before the capture and the client are torn down.
  alive_.end();
  translator_.reset();  // cancels what is in flight
  asrTool_->setAsrDelegate(nullptr);
  audioTool_.reset();
  asrTool_->destory();
}

void DeviceVoiceSession::dictationDisconnect() {
  typing_ = false;
  asrTool_->disconnect();
}

void DeviceVoiceSession::dictationConnect(int64_t asrType, int64_t typingMode) {
  // Options are captured here on the main loop, under the mutex, because result() later reads them
  // from the result queue; typing_ is true only for asrType 0.
  const VoiceSessionOwner::Options captured = owner_->voiceOptions();
  {
    std::lock_guard lock(optionsMutex_);
    options_.usePunctunation = captured.usePunctunation;
    options_.useLineFeed = captured.useLineFeed;
    waveMode_ = captured.waveMode;
  }
  delivery_.reset();
  typing_ = asrType == 0;
  asrTool_->connect(asrType, typingMode);
}

void DeviceVoiceSession::dictationDestroy() {
  asrTool_->destory();
}

void DeviceVoiceSession::startMicrophone() {
  // Any earlier capture is dropped first; without a microphone factory nothing is captured and
  // only a log line is written.
  audioTool_.reset();
  if (!services_.microphone) {
    QvUtils::M_LOG("没有可用的麦克风输入");
    return;
  }
  audioTool_ = std::make_unique<QvAudioTool>(*services_.microphone, services_.queues);
  audioTool_->setAudioDelegate(microphoneRelay_);
  audioTool_->start();
}

void DeviceVoiceSession::stopMicrophone() {
  if (audioTool_) audioTool_->stop();
  audioTool_.reset();
}

void DeviceVoiceSession::startWave() {
  // This reads the owner's current options rather than the ones captured at connect. Mode 1 shows
  // the wave window with old data cleared; any other mode shows the correction window.
  if (owner_->voiceOptions().waveMode == 1) {
    if (waveWindow_) {
      waveWindow_->clearData();
      waveWindow_->show();
    }
  } else if (correctWindow_) {
    correctWindow_->show();
  }
}

void DeviceVoiceSession::stopWave() {
  if (waveWindow_) {
    waveWindow_->clearData();
    waveWindow_->hidden();
  }
  if (correctWindow_) correctWindow_->hidden();
}

void DeviceVoiceSession::addVolume(double level) {
  if (waveWindow_) waveWindow_->addVolume(level);
}

void DeviceVoiceSession::copyText(const std::string& text) {
  platform::Pasteboard* pasteboard = services_.pasteboard;
  if (!pasteboard) return;
  // What is pasted is typed: the same printable characters as typeText would type.
  std::string printable = platform::printableText(text);
  if (printable.empty()) return;
  platform::LifetimeToken::Watch alive = alive_.watch();
  services_.mainLoop.post([this, alive, pasteboard, printable = std::move(printable)] {
    if (alive.expired()) return;
    pasteboard->setString(printable);
    // Control+V on the typing queue: after what is being typed, and never waiting on the main
    // loop for a keycode to be free.
    delivery_.paste();
  });
}

void DeviceVoiceSession::writeData(std::string base64) {
  asrTool_->writeData(std::move(base64));
}

void DeviceVoiceSession::result(const std::string& text, int64_t type, bool last,
                                const std::string& form, const std::optional<std::string>& to) {
  // Type 2 goes to aiHandOver and type 3 to controlHandOver; type 3 also stops the session after
  // this one utterance.
  if (type == 2 || type == 3) {
    handOver(text, type == 2 ? services_.aiHandOver : services_.controlHandOver);
    // One utterance per voice-control press.
    if (type == 3) stopOnMainLoop();
    return;
  }
  if (type == 1) {
    translate(text, last, form, to);
    return;
  }
  // Any other type, for example 4, is only logged.
  if (type != 0) {
    VoiceTextDelivery::logResult(text);
    return;
  }
  VoiceTextDelivery::Options options;
  {
    std::lock_guard lock(optionsMutex_);
    // The options are copied under the lock and delivered without it, so typing never holds
    // optionsMutex_.
    options = options_;
  }
  delivery_.result(text, last, typing_, options);
}

void DeviceVoiceSession::handOver(const std::string& text, VoiceHandOver* to) {
  if (text.empty()) return;
  if (to) {
    to->handOver(text);
  } else {
    VoiceTextDelivery::logResult(text);
  }
}

void DeviceVoiceSession::translate(const std::string& text, bool last, const std::string& from,
                                   const std::optional<std::string>& to) {
  // With no target language, or a target equal to the source, the text is delivered untranslated.
  if (!to || *to == from) {
    delivery_.translated(text);
    return;
  }
  // The client lives on the main loop; the result queue hands over and goes on, so it never
  // waits for the main loop. Posts keep the results' order, and the client answers voice
  // requests in the order they were made.
  services_.mainLoop.post([this, alive = alive_.watch(), text, last, from, to = *to] {
    if (alive.expired()) return;
    if (!translator_) {
      QvUtils::sendLog(13, QvUtils::getSystemTime(), "翻译引擎初始化错误");
      QvUtils::sendToast("翻译服务不可用，无法输入翻译结果");
      return;
    }
    translator_->trans(text, kVoiceTranslation, last, from, to);
  });
}

void DeviceVoiceSession::traText(const std::string& text, const std::string& /*originalText*/,
                                 int32_t type, bool /*last*/) {
  // Answers carrying any other type are ignored here.
  if (type == kVoiceTranslation) delivery_.translated(text);
}

void DeviceVoiceSession::traFailed(const std::string& /*reason*/,
                                   const std::string& /*originalText*/, int32_t type,
                                   bool /*last*/) {
  // The client has logged the reason; the user only learns that this sentence was lost.
  if (type == kVoiceTranslation) QvUtils::sendToast("翻译失败，这句话没有输入");
}

void DeviceVoiceSession::startHC() {
  if (services_.startSelectText) {
    services_.startSelectText();
  } else {
    QvUtils::M_LOG("划词翻译不可用");
  }
}

void DeviceVoiceSession::reviserText(const std::string& text, int64_t /*type*/) {
  int64_t waveMode = 1;
  {
    std::lock_guard lock(optionsMutex_);
    waveMode = waveMode_;
  }
  // The wave mode captured at connect decides this: in mode 1 the wave window is up, so revisions
  // show only in the correction window.
  if (waveMode != 1 && correctWindow_) correctWindow_->setText(text);  // hops to the main loop
}

void DeviceVoiceSession::asrError(const std::string& message) {
  QvUtils::sendLog(15, QvUtils::getSystemTime(), message);
  // Any dictation error stops the whole session through the owner, on the main loop.
  stopOnMainLoop();
}

void DeviceVoiceSession::useCloseWave() {
  owner_->stop();
}
void DeviceVoiceSession::useCloseCorrectIcon() {
  owner_->stop();
}

void DeviceVoiceSession::stopOnMainLoop() {
  platform::LifetimeToken::Watch alive = alive_.watch();
  VoiceSessionOwner* owner = owner_.get();
  // The owner is reached through a raw pointer; the watch keeps the task from calling it after the
  // session is destroyed.
  services_.mainLoop.post([alive, owner] {
    if (!alive.expired()) owner->stop();
  });
}
