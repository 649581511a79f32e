#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Loop.h"

class QvConfig;

// Turns the voice keys' down and up events into presses, releases, double clicks, long presses
// and short clicks, and decides which voice function each starts or stops. Timed steps run on the
// main loop as one-shot delayed calls.
class KeyGestures {
 public:
  enum class Key { left, right, nav };

  // The device controller as the gestures see it.
  class Host {
   public:
    virtual ~Host() = default;
    virtual bool gestureConnected() const = 0;
    virtual std::optional<std::string> gestureModel() const = 0;
    virtual int64_t gestureAsrType() const = 0;
    virtual void asr() = 0;
    virtual void tra() = 0;
    virtual void ai() = 0;
    virtual void control() = 0;
    virtual void stop() = 0;
    virtual void startWave() = 0;
    virtual void startHC() = 0;
    virtual void openNavigationPage() = 0;
  };

  static constexpr int64_t kDoubleClickMs = 300;
  static constexpr int64_t kClickDelayMs = 300;
  static constexpr int64_t kHoldDelayMs = 200;

  KeyGestures(platform::Loop& mainLoop, QvConfig& config, Host& host);

  void down(Key key);
  void up(Key key);
  // Teardown: the left and right keys count as released.
  void clearHeld();
  // The device fell silent: its release reports may never come, so every key counts as released
  // and no pending step of an earlier press runs.
  void forgetPresses();

  struct KeyState {
    bool DOWN = false;
    int64_t DOWNTIME = 0;
    bool DOUBLECLICK = false;
  };
  const KeyState& state(Key key) const { return keys_[index(key)].state; }
  int64_t audio_input_type = 16;  // 0 long-press mode, 1 short-press mode; read at each left press

 private:
  struct KeyTimers {
    KeyState state;
    platform::DelayedCall click;
    platform::DelayedCall start;
    explicit KeyTimers(platform::Loop& loop) : click(loop), start(loop) {}
  };
  static int index(Key key) { return static_cast<int>(key); }

  void clickStep(Key key);
  void startStep(Key key);
  // Rules per key and gesture; the press rule returns false when it ends the press.
  bool pressRule(Key key);
  void releaseRule(Key key);
  void doubleClickRule(Key key);
  void longPressRule(Key key);
  void shortClickRule(Key key);

  bool leftPress();
  void leftDoubleClick();
  void leftShortClick();
  void startByType();
  bool isA5() const;
  bool longPressMode() const { return audio_input_type == 0; }
  bool shortPressMode() const { return audio_input_type == 1; }
  bool asrTypeIs(std::initializer_list<int64_t> codes) const;
  void log(const char* text) const;
  void openAiWindows() const;

  QvConfig& config_;
  Host& host_;
  KeyTimers keys_[3];
};
