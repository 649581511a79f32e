/*
 * Keeps, for each of three voice keys, a press state and two one-shot timers on the main loop, and
 * turns down and up calls into gestures. A down runs the press rule and schedules clickStep
 * kClickDelayMs later; clickStep runs the double-click rule or, kHoldDelayMs on, startStep, which
 * picks long press if the key is still held and short click otherwise. Every rule asks the host
 * for its model and session code at the moment it runs.
 */
#include "device/KeyGestures.h"

#include <algorithm>

#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "device/DeviceModels.h"

KeyGestures::KeyGestures(platform::Loop& mainLoop, QvConfig& config, Host& host)
    : config_(config),
      host_(host),
      keys_{KeyTimers(mainLoop), KeyTimers(mainLoop), KeyTimers(mainLoop)} {}

void KeyGestures::down(Key key) {
  KeyTimers& k = keys_[index(key)];
  if (k.state.DOWN) return;  // repeated down reports
  k.state.DOWN = true;
  // DOWN is set before the connection and update checks, so a refused press still blocks repeats
  // and the matching up still clears it.
  if (!host_.gestureConnected()) return;
  const auto updating = config_.getConfig("update_device_id");
  if (updating && !updating->empty()) {
    log("设备正在进行固件更新，无法使用语音功能");
    return;
  }
  if (key == Key::left) {
    const auto mode = config_.getConfig("audio_input_type");
    audio_input_type = (!mode || *mode == "0") ? 0 : 1;
  }
  const int64_t now = QvUtils::getSystemTime();
  // Two downs 250 ms apart give 250 < 300, so DOUBLECLICK is set; 300 ms apart they do not.
  k.state.DOUBLECLICK = now - k.state.DOWNTIME < kDoubleClickMs;
  k.state.DOWNTIME = now;
  auto step = [this, key] { clickStep(key); };
  // The left key cancels a pending click step and schedules a new one only if its press rule
  // accepts the press; the other keys always schedule, and ignore what their press rule returns.
  if (key == Key::left) {
    k.click.cancel();
    if (!pressRule(key)) return;
    k.click.schedule(kClickDelayMs, step);
  } else {
    k.click.schedule(kClickDelayMs, step);
    pressRule(key);
  }
}

void KeyGestures::up(Key key) {
  keys_[index(key)].state.DOWN = false;
  releaseRule(key);
}

void KeyGestures::clearHeld() {
  keys_[index(Key::left)].state.DOWN = false;
  keys_[index(Key::right)].state.DOWN = false;
}

void KeyGestures::forgetPresses() {
  for (KeyTimers& k : keys_) {
    k.state.DOWN = false;
    k.click.cancel();
    k.start.cancel();
  }
}

void KeyGestures::clickStep(Key key) {
  KeyTimers& k = keys_[index(key)];
  // A double click ends the gesture here: no hold timer starts, so neither long press nor short
  // click follows.
  if (k.state.DOUBLECLICK) {
    doubleClickRule(key);
    return;
  }
  k.start.schedule(kHoldDelayMs, [this, key] { startStep(key); });
}

void KeyGestures::startStep(Key key) {
  // Decided 500 ms after the down (300 then 200): still held means long press, released means
  // short click.
  if (keys_[index(key)].state.DOWN) {
    longPressRule(key);
  } else {
    shortClickRule(key);
  }
}

bool KeyGestures::pressRule(Key key) {
  switch (key) {
    case Key::left:
      return leftPress();
    case Key::right:
      if (asrTypeIs({16, 1})) {
        host_.tra();
      } else {
        log("HID设备语音功能正在使用，无法开启翻译功能");
      }
      return true;
    case Key::nav:
      if (asrTypeIs({2, 3, 16})) {
        host_.ai();
      } else if (asrTypeIs({0, 1})) {
        log("HID设备语音功能正在使用，无法使用ai语音功能");
      }
      return true;
  }
  return true;
}

bool KeyGestures::leftPress() {
  const auto type = config_.getConfig("type");
  if (isA5()) {
    if (!type || *type == "0") {
      host_.asr();
    } else if (*type == "1") {
      host_.tra();
    } else {
      host_.control();
    }
    return true;
  }
  // Outside the A5 family, session code 1 or 2 refuses the press, and down then schedules no click
  // step.
  if (asrTypeIs({1, 2})) {
    log("HID设备语音功能正在使用，无法开启语音识别");
    return false;
  }
  // Only long-press mode starts a session on press; in short-press mode the short click rule
  // starts it.
  if (longPressMode()) {
    if (type && *type == "2") {
      host_.control();
    } else {
      host_.asr();
    }
  }
  return true;
}

void KeyGestures::releaseRule(Key key) {
  switch (key) {
    case Key::left:
      if (isA5() || (longPressMode() && asrTypeIs({0, 3}))) host_.stop();
      break;
    case Key::right:
      if (asrTypeIs({1})) host_.stop();
      break;
    case Key::nav:
      if (asrTypeIs({2})) host_.stop();
      break;
  }
}

void KeyGestures::doubleClickRule(Key key) {
  switch (key) {
    case Key::left:
      leftDoubleClick();
      break;
    case Key::right:
      if (asrTypeIs({1})) host_.stop();
      break;
    case Key::nav:
      if (asrTypeIs({2})) host_.stop();
      break;
  }
}

void KeyGestures::leftDoubleClick() {
  if (!isA5()) {
    if (longPressMode() && asrTypeIs({0, 3})) host_.stop();
    return;
  }
  host_.stop();
  if (host_.gestureModel() == std::optional<std::string>("Quorvel A5 AI")) {
    openAiWindows();
  } else {
    host_.openNavigationPage();
    log("打开Tessaly导航");
  }
}

void KeyGestures::longPressRule(Key key) {
  switch (key) {
    case Key::left:
      // A5-family devices allow a wave for session codes 0, 1 and 3; others need long-press mode
      // and code 0 or 3.
      if (isA5() ? asrTypeIs({0, 1, 3}) : (longPressMode() && asrTypeIs({0, 3}))) {
        host_.startWave();
      }
      break;
    case Key::right:
      if (asrTypeIs({1})) host_.startWave();
      break;
    case Key::nav:
      if (asrTypeIs({2})) host_.startWave();
      break;
  }
}

void KeyGestures::shortClickRule(Key key) {
  switch (key) {
    case Key::left:
      leftShortClick();
      break;
    case Key::right:
      if (!DeviceModels::isTessalyA5AI(host_.gestureModel())) break;
      if (asrTypeIs({1})) host_.stop();
      host_.startHC();
      break;
    case Key::nav:
      if (asrTypeIs({2})) host_.stop();
      openAiWindows();
      break;
  }
}

void KeyGestures::leftShortClick() {
  if (isA5()) {
    host_.stop();
    host_.startHC();
  } else if (longPressMode()) {
    if (asrTypeIs({0, 3})) host_.stop();
  } else if (shortPressMode()) {
    if (asrTypeIs({16})) {
      // Starts a session only when the host reports code 16, then reads the code afresh, so the
      // wave starts only if that start left it at 0 or 3.
      startByType();
      if (asrTypeIs({0, 3})) host_.startWave();
    } else {
      host_.stop();
    }
  }
}

void KeyGestures::startByType() {
  const auto type = config_.getConfig("type");
  if (type && *type == "2") {
    host_.control();
  } else {
    host_.asr();
  }
}

bool KeyGestures::isA5() const {
  return DeviceModels::isA5Family(host_.gestureModel());
}

bool KeyGestures::asrTypeIs(std::initializer_list<int64_t> codes) const {
  return std::find(codes.begin(), codes.end(), host_.gestureAsrType()) != codes.end();
}

void KeyGestures::log(const char* text) const {
  QvUtils::sendLog(1, QvUtils::getSystemTime(), text);
}

void KeyGestures::openAiWindows() const {
  core::CoreServices::current().center->post("ai_open_windows");
  log("双击打开 Zentik");
}
