/*
 * Turns the desktop's key events from the key watcher into the controller's actions: the
 * translator maps keycodes to hotkey events, keytable::action maps those to one Action, and run
 * calls the matching callback. The keycode that pressed each voice key is remembered so its
 * release maps to the matching up action, and a lost connection or removal counts as the release
 * of any held key. installed_ pairs install with remove, and the destructor stops the watcher only
 * while still installed.
 */
#include "app/KeyListener.h"

#include <cstdlib>

#include "core/QvConfig.h"
#include "core/QvUtils.h"

namespace {

// An unset variable and an empty one both give nothing.
std::optional<std::string> environment(const char* name) {
  // Read once at start, before any thread of ours could change the environment.
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

KeyListener::Session KeyListener::Session::fromEnvironment() {
  return {environment("XDG_SESSION_TYPE"), environment("WAYLAND_DISPLAY")};
}

bool KeyListener::Session::wayland() const {
  // A session type of "wayland" or any non-empty WAYLAND_DISPLAY is enough.
  return sessionType == "wayland" || waylandDisplay.has_value();
}

const char* KeyListener::waylandNotice() {
  return "Wayland session: the voice keys work while an X11 window (XWayland) has the focus; "
         "in native Wayland windows they are not seen and text is not typed.";
}

// The translator starts with the default voice keys; the configured ones are read on install and
// before presses.
KeyListener::KeyListener(platform::GlobalKeys& watcher, QvConfig& config, Actions actions,
                         Session session)
    : watcher_(watcher),
      config_(config),
      actions_(std::move(actions)),
      session_(std::move(session)),
      translator_(keytable::voiceKeycode(std::nullopt, true),
                  keytable::voiceKeycode(std::nullopt, false)) {}

KeyListener::~KeyListener() {
  if (installed_) watcher_.stop();
}

// A second call does nothing. The configured keys are read before the watcher starts, so the first
// event already uses them.
void KeyListener::install() {
  if (installed_) return;
  installed_ = true;
  if (session_.wayland()) QvUtils::sendToast(waylandNotice());  // a toast is logged as well
  readVoiceKeys();
  watcher_.start([this](const platform::GlobalKeys::Event& event) { onEvent(event); },
                 [](const std::string& problem) {
                   QvUtils::M_LOG(problem);
                   QvUtils::sendLog(1, QvUtils::getSystemTime(), problem);
                 });
}

void KeyListener::remove() {
  if (!installed_) return;
  installed_ = false;
  watcher_.stop();
  // Once the watcher is stopped no release can arrive, so any voice key still down gets its up
  // action here.
  releaseHeldVoiceKeys();
}

void KeyListener::readVoiceKeys() {
  translator_.setVoiceKeys(
      keytable::voiceKeycode(config_.getConfig(keytable::kAsrKeySetting), true),
      keytable::voiceKeycode(config_.getConfig(keytable::kTraKeySetting), false));
}

void KeyListener::onEvent(const platform::GlobalKeys::Event& event) {
  using Type = platform::GlobalKeys::Event::Type;
  switch (event.type) {
    case Type::keyPress:
      onPress(event.code);
      break;
    case Type::keyRelease:
      onRelease(event.code);
      break;
    case Type::buttonPress:
      run(keytable::action(keytable::KeyTranslator::buttonPress()));
      break;
    case Type::connectionLost:
      // Modifier state and held voice keys are both dropped, since releases during the lost
      // connection were never seen.
      translator_.forgetModifiers();
      releaseHeldVoiceKeys();
      break;
  }
}

void KeyListener::onPress(uint32_t xKeycode) {
  // A choice made on the typing page applies from the next press on, never to a held key.
  if (!asrHeld_ && !traHeld_) readVoiceKeys();
  const keytable::Action action = keytable::action(translator_.keyPress(xKeycode));
  // The remembered keycode is what onRelease matches to recognise this key's release.
  if (action == keytable::Action::asrDown) asrHeld_ = xKeycode;
  if (action == keytable::Action::traDown) traHeld_ = xKeycode;
  run(action);
}

void KeyListener::onRelease(uint32_t xKeycode) {
  keytable::KeyEvent event = translator_.keyRelease(xKeycode);
  // The release of a held voice key is given the fixed code F20 (voice) or F19 (translation), so
  // it maps to the up action even if the translator would now read the keycode differently.
  if (xKeycode == asrHeld_) event.keyCode = keytable::kF20;
  if (xKeycode == traHeld_) event.keyCode = keytable::kF19;
  const keytable::Action action = keytable::action(event);
  if (action == keytable::Action::asrUp) asrHeld_.reset();
  if (action == keytable::Action::traUp) traHeld_.reset();
  run(action);
}

// Each held key is cleared before its up action is called, so a callback that leads back here
// finds nothing to release a second time.
void KeyListener::releaseHeldVoiceKeys() {
  if (asrHeld_) {
    asrHeld_.reset();
    call(actions_.asrUp);
  }
  if (traHeld_) {
    traHeld_.reset();
    call(actions_.traUp);
  }
}

void KeyListener::run(keytable::Action action) {
  using keytable::Action;
  switch (action) {
    case Action::none:
      break;
    case Action::asrDown:
      call(actions_.asrDown);
      break;
    case Action::traDown:
      call(actions_.traDown);
      break;
    case Action::startCapture:
      QvUtils::M_LOG("打开截图功能");
      QvUtils::sendLog(1, QvUtils::getSystemTime(), "打开截图功能");
      call(actions_.startCapture);
      break;
    case Action::asrUp:
      call(actions_.asrUp);
      break;
    case Action::traUp:
      call(actions_.traUp);
      break;
    case Action::endCapture:
      call(actions_.endCapture);
      break;
    case Action::back:
      call(actions_.back);
      break;
    case Action::removeDropDown:
      call(actions_.removeDropDownView);
      break;
  }
}
