#include "platform/linux/XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pthread.h>

#include <chrono>
#include <unordered_map>

namespace platform {

namespace {

// A client looks a key event's keycode up in the keymap when it *handles* the event, and it
// fetches the keymap afresh (with every change made since) at some point before that. A keycode
// is therefore bound to another character only once its last key event is older than the
// slowest client we mean to serve: a busy editor may run a second behind. Repeated characters
// reuse their binding and never wait; the least recently used keycode is the one rebound.
constexpr auto kRebindAfter = std::chrono::milliseconds(1200);
// Removing a binding is a change like any other: only once every key event on it is that old.
constexpr auto kRestoreAfter = kRebindAfter + std::chrono::milliseconds(800);

}  // namespace

struct XTestKeyboard::State {
  // A key of the current layout that types a keysym as it is, with Shift or without.
  struct LayoutKey {
    unsigned keycode = 0;
    bool shift = false;
  };
  struct Binding {
    unsigned keycode = 0;
    uint32_t keysym = 0;  // 0: free
    uint64_t lastUse = 0;
    // When its last key event left for the server.
    std::chrono::steady_clock::time_point lastPress{};
  };

  Display* display = nullptr;
  bool xtest = false;
  int keysymsPerKeycode = 0;
  std::vector<Binding> spare;
  uint64_t uses = 0;
  bool bound = false;        // some spare keycode carries a keysym now
  XkbDescPtr xkb = nullptr;  // the layout as of the last scan
  unsigned shiftKeycode = 0;
  std::unordered_map<uint32_t, LayoutKey> layoutKeys;  // for the text being typed

  ~State() {
    if (xkb) XkbFreeKeyboard(xkb, 0, True);
  }

  // Caps Lock would make clients upper-case what we type; it is released for the text and
  // locked again after it (key events carry the state of the moment they are processed).
  bool releaseCapsLock() {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return false;
    if (!(state.locked_mods & LockMask)) return false;
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
    return true;
  }
  void restoreCapsLock() { XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask); }

  void scanLayout() {
    if (xkb) XkbFreeKeyboard(xkb, 0, True);
    xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    shiftKeycode = XKeysymToKeycode(display, XK_Shift_L);
  }

  // Layout keys need no keymap change, so no client can read a binding late and they are as
  // fast as the server. Only used from a plain state: a held Shift or Caps Lock, or a layout
  // key typed while the user changes modifiers, would change what they type; spare keycodes
  // carry the same keysym on every level and do not care.
  void findLayoutKeys() {
    layoutKeys.clear();
    XkbStateRec state{};
    if (!xkb || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return;
    const unsigned mods = state.mods;
    const int group = state.group;
    if (mods & (ShiftMask | LockMask)) return;
    for (const bool shift : {false, true}) {
      if (shift && !shiftKeycode) break;
      for (int k = xkb->min_key_code; k <= xkb->max_key_code; ++k) {
        const auto keycode = static_cast<KeyCode>(k);
        if (group >= XkbKeyNumGroups(xkb, keycode)) continue;
        const XkbKeyTypePtr type = XkbKeyKeyType(xkb, keycode, group);
        // The level these modifiers select, as every XKB client computes it.
        const unsigned active = (mods | (shift ? ShiftMask : 0u)) & type->mods.mask;
        int level = 0;
        for (int i = 0; i < type->map_count; ++i) {
          if (type->map[i].active && type->map[i].mods.mask == active) {
            level = type->map[i].level;
            break;
          }
        }
        if (level >= XkbKeyGroupWidth(xkb, keycode, group)) continue;
        const KeySym sym = XkbKeySymEntry(xkb, keycode, level, group);
        if (sym != NoSymbol)
          layoutKeys.emplace(static_cast<uint32_t>(sym),
                             LayoutKey{static_cast<unsigned>(k), shift});
      }
    }
  }

  void scanSpareKeycodes() {
    spare.clear();
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display, &minKeycode, &maxKeycode);
    int per = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode),
                                      maxKeycode - minKeycode + 1, &per);
    if (!map) return;
    keysymsPerKeycode = per;
    // From the top: the highest keycodes are the least likely to be on a real keyboard.
    // Every keycode the map leaves empty: the more there are, the more distinct characters go
    // out before one must wait to be rebound.
    for (int keycode = maxKeycode; keycode >= minKeycode; --keycode) {
      const KeySym* syms = map + (keycode - minKeycode) * per;
      bool empty = true;
      for (int i = 0; i < per; ++i) empty = empty && syms[i] == NoSymbol;
      if (empty) spare.push_back({static_cast<unsigned>(keycode), 0, 0});
    }
    XFree(map);
  }

  void bind(Binding& binding, uint32_t keysym) {
    std::vector<KeySym> syms(static_cast<std::size_t>(keysymsPerKeycode), keysym);
    XChangeKeyboardMapping(display, static_cast<int>(binding.keycode), keysymsPerKeycode,
                           syms.data(), 1);
    binding.keysym = keysym;
  }
};

XTestKeyboard::XTestKeyboard(const std::string& display, DisplayOpener open)
    : displayName_(display),
      open_(open ? std::move(open)
                 : DisplayOpener([](const char* name) { return XOpenDisplay(name); })),
      state_(std::make_unique<State>()) {
  {
    std::lock_guard lock(mutex_);
    connected();
  }
  restorer_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "xtest-restorer");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!state_->bound || typing_) {
        wake_.wait(lock);  // nothing to restore yet: asleep until a text is done
        continue;
      }
      const auto due = lastTyping_ + kRestoreAfter;
      if (std::chrono::steady_clock::now() >= due) {
        restoreNow();  // quiet long enough: nothing can still be reading our bindings
        continue;
      }
      wake_.wait_until(lock, due);
    }
  });
}

XTestKeyboard::~XTestKeyboard() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    typingDone_.wait(lock, [&] { return !typing_; });
  }
  wake_.notify_all();
  if (restorer_.joinable()) restorer_.join();
  if (state_->display) {
    restoreNow();
    XCloseDisplay(state_->display);
  }
}

bool XTestKeyboard::connected() {
  State& s = *state_;
  if (!s.display) {
    s.display = open_(displayName_.empty() ? nullptr : displayName_.c_str());
    if (s.display) {
      int event = 0, error = 0, major = 0, minor = 0;
      s.xtest = XTestQueryExtension(s.display, &event, &error, &major, &minor);
    }
  }
  // The name Xlib connects to: ours, or DISPLAY's.
  const std::string name = XDisplayName(displayName_.empty() ? nullptr : displayName_.c_str());
  if (!s.display) {
    problem_ = "cannot connect to the X display \"" + name + "\"";
  } else if (!s.xtest) {
    problem_ = "the X display \"" + name + "\" has no XTest extension";  // for good: no retry
  }
  return s.display && s.xtest;
}

bool XTestKeyboard::isAvailable() {
  std::lock_guard lock(mutex_);
  return connected();
}

std::string XTestKeyboard::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

uint32_t XTestKeyboard::keysymFor(char32_t c) {
  if (!isPrintable(c)) return 0;                   // Return only through pressReturn
  if (c < 0x100) return static_cast<uint32_t>(c);  // Latin-1 keysyms are the code points
  return 0x01000000u | static_cast<uint32_t>(c);
}

std::u32string XTestKeyboard::codePoints(const std::string& utf8) {
  std::u32string out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    const int length = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 0;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= n;
    for (int k = 1; valid && k < length; ++k) {
      valid = (s[i + static_cast<std::size_t>(k)] & 0xC0) == 0x80;
      c = (c << 6) | (s[i + static_cast<std::size_t>(k)] & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

unsigned XTestKeyboard::bindSpare(uint32_t keysym, std::unique_lock<std::mutex>& lock) {
  State& s = *state_;
  if (!s.bound) s.scanSpareKeycodes();  // the layout may have changed since the last text
  const auto use = [&](State::Binding& binding) {
    binding.lastUse = ++s.uses;
    return binding.keycode;
  };
  for (;;) {
    if (s.spare.empty() || stopping_) return 0;
    State::Binding* chosen = nullptr;
    for (auto& b : s.spare) {
      if (b.keysym == keysym) chosen = &b;
    }
    if (chosen) return use(*chosen);
    chosen = &s.spare.front();
    for (auto& b : s.spare) {
      if (b.lastUse < chosen->lastUse) chosen = &b;
    }
    const auto ready = chosen->lastPress + kRebindAfter;
    if (chosen->keysym == 0 || std::chrono::steady_clock::now() >= ready) {
      s.bind(*chosen, keysym);
      s.bound = true;
      return use(*chosen);
    }
    // Waits without holding the keyboard, so problem() or isAvailable() from another thread are
    // not held up (other texts wait their turn); then the choice is made again.
    XFlush(s.display);
    wake_.wait_until(lock, ready, [&] { return stopping_; });
  }
}

bool XTestKeyboard::typeKeysym(uint32_t keysym, bool withControl,
                               std::unique_lock<std::mutex>& lock) {
  State& s = *state_;
  if (!withControl) {
    if (auto it = s.layoutKeys.find(keysym); it != s.layoutKeys.end()) {
      const State::LayoutKey key = it->second;
      if (key.shift) XTestFakeKeyEvent(s.display, s.shiftKeycode, True, CurrentTime);
      XTestFakeKeyEvent(s.display, key.keycode, True, CurrentTime);
      XTestFakeKeyEvent(s.display, key.keycode, False, CurrentTime);
      if (key.shift) XTestFakeKeyEvent(s.display, s.shiftKeycode, False, CurrentTime);
      return true;
    }
  }
  const unsigned keycode = bindSpare(keysym, lock);
  if (!keycode) return false;
  const KeyCode control = XKeysymToKeycode(s.display, XK_Control_L);
  if (withControl && control) XTestFakeKeyEvent(s.display, control, True, CurrentTime);
  XTestFakeKeyEvent(s.display, keycode, True, CurrentTime);
  XTestFakeKeyEvent(s.display, keycode, False, CurrentTime);
  if (withControl && control) XTestFakeKeyEvent(s.display, control, False, CurrentTime);
  // The rebind wait counts from when the event left, not from when it was queued here.
  XFlush(s.display);
  for (auto& b : s.spare) {
    if (b.keycode == keycode) b.lastPress = std::chrono::steady_clock::now();
  }
  return true;
}

bool XTestKeyboard::withConnection(const Typing& typing) {
  std::unique_lock lock(mutex_);
  // One text at a time: another caller waits here, not in the middle of a text.
  typingDone_.wait(lock, [&] { return !typing_; });
  typing_ = true;
  bool ok = connected();
  if (ok) {
    ok = typing(lock);
    problem_ = ok ? "" : "no free keycode for some characters";
    XSync(state_->display, False);
    lastTyping_ = std::chrono::steady_clock::now();
  }
  typing_ = false;
  lock.unlock();
  typingDone_.notify_all();
  wake_.notify_all();
  return ok;
}

bool XTestKeyboard::typeKeysyms(const std::vector<uint32_t>& keysyms,
                                std::unique_lock<std::mutex>& lock) {
  State& s = *state_;
  if (!s.bound || !s.xkb) s.scanLayout();  // as the spare keycodes: per text
  const bool capsLock = s.releaseCapsLock();
  s.findLayoutKeys();
  bool ok = true;
  for (const uint32_t keysym : keysyms) ok = typeKeysym(keysym, false, lock) && ok;
  if (capsLock) s.restoreCapsLock();
  return ok;
}

bool XTestKeyboard::typePrintable(const std::string& utf8) {
  std::vector<uint32_t> keysyms;
  for (const char32_t c : codePoints(utf8)) {
    if (const uint32_t keysym = keysymFor(c)) keysyms.push_back(keysym);
  }
  return withConnection([&](auto& lock) { return typeKeysyms(keysyms, lock); });
}

bool XTestKeyboard::pressReturn() {
  return withConnection([&](auto& lock) { return typeKeysyms({XK_Return}, lock); });
}

bool XTestKeyboard::paste() {
  return withConnection([&](auto& lock) { return typeKeysym(XK_v, true, lock); });
}

bool XTestKeyboard::copy() {
  return withConnection([&](auto& lock) { return typeKeysym(XK_c, true, lock); });
}

void XTestKeyboard::restoreNow() {
  State& s = *state_;
  if (!s.display) return;
  for (auto& b : s.spare) {
    if (b.keysym != 0) s.bind(b, NoSymbol);
    b.keysym = 0;
  }
  s.bound = false;
  XSync(s.display, False);
}

}  // namespace platform
