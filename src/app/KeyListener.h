#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/AppPorts.h"
#include "device/KeyTable.h"
#include "platform/GlobalKeys.h"

class QvConfig;

// The controller's key monitors (initListener): the desktop's keys through the key watcher,
// translated by the hotkey table into the voice keys and the screenshot keys. Nothing is
// consumed.
//
// A voice key whose release the watcher can no longer report (its connection was lost, or the
// monitors are removed) counts as released, so no function stays on and the next press works.
// What runs where: everything on the main loop.
class KeyListener final : public KeyMonitorPort {
 public:
  struct Actions {
    std::function<void()> asrDown, asrUp, traDown, traUp;
    std::function<void()> startCapture, endCapture, back, removeDropDownView;
  };
  // The session's kind, from XDG_SESSION_TYPE and WAYLAND_DISPLAY.
  struct Session {
    std::optional<std::string> sessionType;
    std::optional<std::string> waylandDisplay;
    static Session fromEnvironment();
    bool wayland() const;
  };

  KeyListener(platform::GlobalKeys& watcher, QvConfig& config, Actions actions, Session session);
  ~KeyListener() override;

  void install() override;
  void remove() override;

  // What a Wayland session is told once.
  static const char* waylandNotice();

 private:
  void onEvent(const platform::GlobalKeys::Event& event);
  void onPress(uint32_t xKeycode);
  void onRelease(uint32_t xKeycode);
  void run(keytable::Action action);
  void releaseHeldVoiceKeys();
  void readVoiceKeys();
  static void call(const std::function<void()>& f) {
    if (f) f();
  }

  platform::GlobalKeys& watcher_;
  QvConfig& config_;
  Actions actions_;
  Session session_;
  keytable::KeyTranslator translator_;
  std::optional<uint32_t> asrHeld_;  // keycode of the held voice key
  std::optional<uint32_t> traHeld_;
  bool installed_ = false;
};
