#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/DeviceEnvironment.h"
#include "device/HotkeyDeviceControl.h"
#include "device/VoiceSessionHooks.h"
#include "platform/Loop.h"
#include "platform/MicrophoneCheck.h"

class QvHidDeviceManager;

// The controller of keyboard-hotkey devices: their voice keys arrive as ordinary key presses
// (F20 typing, F19 translation, or the keys the user chose instead) and speech comes from the
// computer's microphone. Holds the recording slot as "-1000".
//
// What runs where: everything on the main loop; the voice session it is given calls back on its
// own queues as for a HID device.
class OldDevice final : public HotkeyDeviceControl {
 public:
  static constexpr int64_t kSlotId = -1000;
  static constexpr int64_t kIdle = 16;
  static constexpr int64_t kDoubleClickMs = 300;
  static constexpr int64_t kClickDelayMs = 300;
  static constexpr int64_t kStartDelayMs = 600;

  using HooksMaker = std::function<std::unique_ptr<VoiceSessionHooks>(OldDevice&)>;

  // oldDeviceDelegate receives select-text results; none: they are dropped.
  OldDevice(DeviceEnvironment env, const HooksMaker& makeHooks,
            QvHidDeviceManager* oldDeviceDelegate);
  ~OldDevice() override;
  OldDevice(const OldDevice&) = delete;
  OldDevice& operator=(const OldDevice&) = delete;

  // Asked at every start; a microphone that cannot record ends the function with a toast instead
  // of a level window that never moves. None: no check.
  void setMicrophoneCheck(platform::MicrophoneCheck* check) { microphoneCheck_ = check; }

  void asrDown() override;
  void asrUp() override;
  void traDown() override;
  void traUp() override;
  void stopAll() override { stop(); }

  void asr();
  void tra();
  void stop();
  void startHC();
  // Select-text results for the manager's window.
  void hcResult(const std::string& result, const std::string& originalData, int64_t type);

  struct KeyState {
    bool DOWN = false;
    int64_t DOWNTIME = 0;
    bool DOUBLECLICK = false;
    bool pressed = false;  // DOWNTIME holds a real press
  };
  const KeyState& left() const { return L_; }
  const KeyState& right() const { return R_; }

  // State of the running function (read by the voice session on the main loop at start).
  int64_t asrType = kIdle;
  bool usePunctunation = false;
  bool useWpg = false;
  bool useLineFeed = false;
  bool useCursorFollow = false;
  int64_t typingMode = 0;
  int64_t waveMode = 1;
  int64_t audio_input_type = 0;
  std::string prevStr;

 private:
  void l_click();
  void l_start();
  void r_click();
  void r_start();
  // Claims the slot for a function; false (refusal logged) when it may not start.
  bool claimSlot(const char* refusal);
  void readTypingOptions();
  void startFunction(int64_t type);
  void checkMicrophone();
  void microphoneAnswer(uint64_t start, const std::string& problem);
  void showWave();
  void stopWave();
  void openNavigationPage();
  static void press(KeyState& key, int64_t now, int64_t doubleClickBelowMs);
  bool flag(const char* key, bool whenAbsent) const;

  DeviceEnvironment env_;
  QvHidDeviceManager* oldDeviceDelegate_;
  KeyState L_;
  KeyState R_;
  platform::DelayedCall lClick_;
  platform::DelayedCall lStart_;
  platform::DelayedCall rClick_;
  platform::DelayedCall rStart_;
  std::unique_ptr<VoiceSessionHooks> hooks_;
  platform::MicrophoneCheck* microphoneCheck_ = nullptr;
  uint64_t starts_ = 0;  // which start a microphone answer belongs to
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
