#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/GlobalKeys.h"
#include "platform/Loop.h"
#include "platform/Pasteboard.h"
#include "translate/window/SelectTextWindowView.h"

// The select-text translation window: a progress line, the translation or an error line, copy
// and save. One instance for the application's lifetime, reused for every translation.
//
// The window never takes the keyboard focus, so it receives no Escape of its own: while it shows,
// a desktop key watcher (when one is given) reports Escape and clicks anywhere, and either closes
// it unless the click is on the window itself. Without a watcher only its close button closes it.
//
// What runs where: setData and its shortcuts on any thread (they hop to the main loop); clicks
// on the main loop; the save's file write on the writer queue, its outcome back on the main loop.
class SelectTextWindowControl {
 public:
  // The kinds of result setData takes.
  enum Type : int {
    kStarted = 0,
    kResult = 1,
    kEmptySelection = 2,
    kTooLong = 3,
    kNoEngine = 4,
    kTimeout = 5,
  };
  enum class State { Hidden, Progress, Result, Error };
  // Replaces the file at path with text; false with errno set when it could not.
  using WriteFile = std::function<bool(const std::string& path, const std::string& text)>;

  static constexpr int kWidth = 480;
  static constexpr int kHeight = 320;
  static constexpr int kPointerGap = 24;
  // Escape in the evdev keymap of every current X server (Linux KEY_ESC + 8).
  static constexpr uint32_t kEscapeKeycode = 9;

  SelectTextWindowControl(platform::Loop& main, platform::Loop& writer,
                          platform::Pasteboard& pasteboard, SelectTextWindowView& view,
                          WriteFile write = defaultWrite(),
                          platform::GlobalKeys* desktop = nullptr);
  ~SelectTextWindowControl();
  SelectTextWindowControl(const SelectTextWindowControl&) = delete;
  SelectTextWindowControl& operator=(const SelectTextWindowControl&) = delete;

  void setData(const std::string& original, const std::string& traData, int type);
  void showProgress() { setData({}, {}, kStarted); }
  void showResult(const std::string& translated, const std::string& original) {
    setData(original, translated, kResult);
  }
  void showError(int type) { setData({}, {}, type); }

  void copyClick();
  void saveClick();
  // The window was closed (its close button, Escape or a click elsewhere).
  void closed();
  // A key or button anywhere on the desktop while the window shows.
  void desktopEvent(const platform::GlobalKeys::Event& event);

  State state() const { return state_; }
  const std::string& translated() const { return traData_; }
  const std::string& original() const { return originalData_; }

  // Top left just right of the pointer, kept inside the pointer's screen.
  static DesktopRect frameNear(DesktopPoint pointer, DesktopRect screen);
  static WriteFile defaultWrite();

 private:
  void apply(const std::string& original, const std::string& traData, int type);
  void save(const std::string& path, const std::string& text);
  void watchDesktop();

  platform::Loop& main_;
  platform::Loop& writer_;
  platform::Pasteboard& pasteboard_;
  SelectTextWindowView& view_;
  WriteFile write_;
  platform::GlobalKeys* desktop_;
  bool watching_ = false;
  State state_ = State::Hidden;
  std::string originalData_;
  std::string traData_;
  // Calls that come back after the window is gone do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
