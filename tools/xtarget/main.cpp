// tessaly-xtarget: a small X client that takes the focus and records every character it
// receives, as UTF-8, to a file (or standard output). The typing tests, the end-to-end tests
// and the demo type into it.
//
//   tessaly-xtarget [--out FILE] [--title TITLE] [--lag MS] [--work MS]
//                   [--select TEXT] [--clipboard TEXT] [--copies FILE] [--copy-text TEXT]
//                   [--class NAME]
//
// A slow application, on purpose: --lag handles every event only once it has waited MS
// milliseconds after arriving (a client a fixed time behind); --work spends MS milliseconds on
// each key press (a client that falls further behind the faster keys come). Either way the
// keymap is read when the event is handled, as a real client does.
// --select makes TEXT its selected text (it owns the PRIMARY selection with it), --clipboard
// puts TEXT on the clipboard (it owns CLIPBOARD). Control+C is not typed text: like an editor it
// copies the selected text to the clipboard, and it appends a line "copy" to the --copies file,
// so a test sees whether the copy request reached it. --copy-text is a selection the client does
// not publish as PRIMARY (as some applications do): only Control+C puts it on the clipboard.
// --class sets its WM_CLASS (both parts), e.g. to pose as a terminal.
// It prints "READY" on standard error once it holds the focus. With XTARGET_DEBUG set it also
// prints every key event (keycode, state, keysym) on standard output.
#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <time.h>

#include <chrono>
#include <deque>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t stop = 0;

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The character a keysym stands for; 0 for keys that are not characters (Shift and the like).
char32_t characterOf(KeySym keysym) {
  if (keysym == XK_Return || keysym == XK_KP_Enter) return U'\n';
  if (keysym == XK_Tab) return U'\t';
  if ((keysym & 0xFF000000) == 0x01000000) return static_cast<char32_t>(keysym & 0x00FFFFFF);
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<char32_t>(keysym);
  }
  return 0;
}

// The selections this client owns and answers for, with their texts.
class Selections {
 public:
  explicit Selections(Display* display, Window window)
      : display_(display),
        window_(window),
        clipboard_(XInternAtom(display, "CLIPBOARD", False)),
        utf8_(XInternAtom(display, "UTF8_STRING", False)),
        targets_(XInternAtom(display, "TARGETS", False)),
        text_(XInternAtom(display, "TEXT", False)) {}

  Atom clipboard() const { return clipboard_; }
  void own(Atom selection, const std::string& text) {
    (selection == XA_PRIMARY ? primaryText_ : clipboardText_) = text;
    XSetSelectionOwner(display_, selection, window_, CurrentTime);
  }
  const std::string& primaryText() const { return primaryText_; }
  bool owns(Atom selection) const { return XGetSelectionOwner(display_, selection) == window_; }

  // Answers another client's request for one of our selections.
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;
    const std::string* text = request.selection == XA_PRIMARY   ? &primaryText_
                              : request.selection == clipboard_ ? &clipboardText_
                                                                : nullptr;
    if (!text || !owns(request.selection)) {
      reply.property = None;
    } else if (request.target == targets_) {
      Atom offered[] = {targets_, utf8_, XA_STRING, text_};
      XChangeProperty(display_, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(offered), 4);
    } else if (request.target == utf8_ || request.target == XA_STRING || request.target == text_) {
      const Atom type = request.target == XA_STRING ? XA_STRING : utf8_;
      XChangeProperty(display_, request.requestor, reply.property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text->data()),
                      static_cast<int>(text->size()));
    } else {
      reply.property = None;
    }
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

 private:
  Display* display_;
  Window window_;
  Atom clipboard_, utf8_, targets_, text_;
  std::string primaryText_;
  std::string clipboardText_;
};

// Shows what has arrived so far, wrapped to the window, so a person (or a screenshot) sees it.
class TextView {
 public:
  TextView(Display* display, int screen, Window window) : display_(display), window_(window) {
    font_ = XftFontOpenName(display, screen, "Noto Sans CJK SC,sans-serif:size=15");
    draw_ = XftDrawCreate(display, window, DefaultVisual(display, screen),
                          DefaultColormap(display, screen));
    XftColorAllocName(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                      "#1f2329", &color_);
  }
  // Drawn later, once no event is waiting: redrawing the whole text on every key would make the
  // target slow when it is meant to be quick.
  void append(const std::string& text) {
    text_ += text;
    dirty_ = true;
  }
  void redrawIfChanged() {
    if (dirty_) redraw();
  }
  void redraw() {
    dirty_ = false;
    if (!font_ || !draw_) return;
    XClearWindow(display_, window_);
    int y = font_->ascent + 12;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text_.size(); ++i) {
      const bool end = i == text_.size();
      if (!end && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) continue;  // mid-char
      XGlyphInfo extents;
      const auto* line = reinterpret_cast<const FcChar8*>(text_.data() + start);
      XftTextExtentsUtf8(display_, font_, line, static_cast<int>(i - start), &extents);
      if (end || text_[i] == '\n' || extents.xOff > 440) {
        XftDrawStringUtf8(draw_, &color_, font_, 16, y, line, static_cast<int>(i - start));
        y += font_->height + 4;
        start = (!end && text_[i] == '\n') ? i + 1 : i;
      }
    }
  }

 private:
  Display* display_;
  Window window_;
  XftFont* font_ = nullptr;
  XftDraw* draw_ = nullptr;
  XftColor color_{};
  std::string text_;
  bool dirty_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* outPath = nullptr;
  const char* title = "tessaly-xtarget";
  std::chrono::milliseconds lag{0};
  std::chrono::milliseconds work{0};
  const char* selected = nullptr;
  const char* clipboardText = nullptr;
  const char* copiesPath = nullptr;
  const char* copyText = nullptr;
  const char* wmClass = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--out") == 0) outPath = argv[i + 1];
    if (std::strcmp(argv[i], "--title") == 0) title = argv[i + 1];
    if (std::strcmp(argv[i], "--lag") == 0) lag = std::chrono::milliseconds(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--work") == 0)
      work = std::chrono::milliseconds(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--select") == 0) selected = argv[i + 1];
    if (std::strcmp(argv[i], "--clipboard") == 0) clipboardText = argv[i + 1];
    if (std::strcmp(argv[i], "--copies") == 0) copiesPath = argv[i + 1];
    if (std::strcmp(argv[i], "--copy-text") == 0) copyText = argv[i + 1];
    if (std::strcmp(argv[i], "--class") == 0) wmClass = argv[i + 1];
  }
  const bool debug = std::getenv("XTARGET_DEBUG") != nullptr;
  FILE* out = outPath ? std::fopen(outPath, "wb") : stdout;
  if (!out) {
    std::perror("tessaly-xtarget: --out");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "tessaly-xtarget: cannot open the display\n");
    return 2;
  }
  std::signal(SIGTERM, [](int) { stop = 1; });
  std::signal(SIGINT, [](int) { stop = 1; });
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 740, 40, 480, 200, 1,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, title);
  if (wmClass) {
    XClassHint hint{const_cast<char*>(wmClass), const_cast<char*>(wmClass)};
    XSetClassHint(display, window, &hint);
  }
  // Load the keymap now: Xlib loads it on the first look-up and only then starts following
  // keymap changes, so a first look-up made late would miss changes made before it.
  XKeysymToKeycode(display, XK_a);
  XSelectInput(display, window,
               KeyPressMask | StructureNotifyMask | FocusChangeMask | ExposureMask);
  TextView view(display, screen, window);
  Selections selections(display, window);
  if (selected) selections.own(XA_PRIMARY, selected);
  if (clipboardText) selections.own(selections.clipboard(), clipboardText);
  // Asking for the focus while a window manager is still framing the window fails with BadMatch;
  // the request is repeated below until the focus arrives.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XMapRaised(display, window);
  bool ready = false;
  bool mapped = false;
  Clock::time_point focusAsked{};
  struct Arrived {
    Clock::time_point at;
    XEvent event;
  };
  std::deque<Arrived> arrived;
  while (!stop) {
    while (XPending(display)) {
      Arrived next{Clock::now(), {}};
      XNextEvent(display, &next.event);
      arrived.push_back(next);
    }
    const auto now = Clock::now();
    if (!ready && mapped && now - focusAsked > std::chrono::milliseconds(300)) {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XFlush(display);
      focusAsked = now;
    }
    if (arrived.empty()) view.redrawIfChanged();
    if (arrived.empty() || now < arrived.front().at + lag) {
      // Poll so SIGTERM is noticed; 5 ms keeps typing tests quick.
      auto pause = std::chrono::nanoseconds(5'000'000);
      if (!arrived.empty()) pause = std::min(pause, arrived.front().at + lag - now);
      const timespec wait{0, static_cast<long>(pause.count())};
      nanosleep(&wait, nullptr);
      continue;
    }
    XEvent event = arrived.front().event;
    arrived.pop_front();
    switch (event.type) {
      case MapNotify:
        mapped = true;
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        focusAsked = Clock::now();
        break;
      case UnmapNotify:
        mapped = false;
        break;
      case FocusIn:
        if (!ready) {
          ready = true;
          std::fprintf(stderr, "READY\n");
          std::fflush(stderr);
        }
        break;
      case Expose:
        if (event.xexpose.count == 0) view.redraw();
        break;
      case SelectionRequest:
        selections.answer(event.xselectionrequest);
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        break;
      case KeyPress: {
        if (work.count() > 0) {
          const auto busyUntil = Clock::now() + work;
          while (Clock::now() < busyUntil) {
          }
        }
        char buffer[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
        if (debug)
          std::printf("key %u state %x sym %lx\n", event.xkey.keycode, event.xkey.state, keysym);
        if ((event.xkey.state & ControlMask) && (keysym == XK_c || keysym == XK_C)) {
          if (selected) selections.own(selections.clipboard(), selections.primaryText());
          if (!selected && copyText) selections.own(selections.clipboard(), copyText);
          if (FILE* copies = copiesPath ? std::fopen(copiesPath, "ab") : nullptr) {
            std::fputs("copy\n", copies);
            std::fclose(copies);
          }
          break;
        }
        if (char32_t c = characterOf(keysym)) {
          const std::string text = utf8(c);
          std::fwrite(text.data(), 1, text.size(), out);
          std::fflush(out);
          view.append(text);
        }
        break;
      }
      default:
        break;
    }
  }
  XCloseDisplay(display);
  if (out != stdout) std::fclose(out);
  return 0;
}
