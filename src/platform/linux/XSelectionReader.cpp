#include "platform/linux/XSelectionReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/linux/XErrorTrap.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct SavedTarget {
  Atom target = 0;
  Atom type = 0;
  int format = 8;
  std::vector<unsigned char> data;  // items of format bits each, as Xlib hands them out
};

// One property read whole; none when absent or too large for one request.
struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> bytes;
};

}  // namespace

struct XSelectionReader::Connection {
  Display* display = nullptr;
  Window window = 0;
  int fixesEvent = 0;
  Atom clipboard, utf8, targets, timestamp, multiple, incr, property, saveTargets, delete_;
  // The user's clipboard while this reader holds it for them, in the order its owner offered it.
  std::vector<SavedTarget> held;
  bool holding = false;
  // After a copy that did not come in time: the clipboard to put back if it comes until then.
  std::optional<Clock::time_point> lateUntil;
  std::vector<SavedTarget> lateSaved;

  bool lateCopyWatched() {
    if (lateUntil && Clock::now() > *lateUntil) lateUntil.reset();
    return lateUntil.has_value();
  }

  ~Connection() {
    if (display) XCloseDisplay(display);
  }

  bool open(const std::string& name, std::string& problem) {
    display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (!display) {
      problem = "cannot open the X display";
      return false;
    }
    int error = 0;
    if (!XFixesQueryExtension(display, &fixesEvent, &error)) {
      problem = "the X server has no XFIXES extension";
      return false;
    }
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    targets = XInternAtom(display, "TARGETS", False);
    timestamp = XInternAtom(display, "TIMESTAMP", False);
    multiple = XInternAtom(display, "MULTIPLE", False);
    incr = XInternAtom(display, "INCR", False);
    property = XInternAtom(display, "TESSALY_SELECTION", False);
    saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    delete_ = XInternAtom(display, "DELETE", False);
    XFixesSelectSelectionInput(display, window, clipboard, XFixesSetSelectionOwnerNotifyMask);
    XSync(display, False);
    return true;
  }

  // Handles one event that is not awaited: requests for the clipboard this reader holds.
  void serve(XEvent& event) {
    if (event.type == fixesEvent + XFixesSelectionNotify && lateCopyWatched()) {
      const auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
      if (notify.selection == clipboard && notify.owner != window && notify.owner != None) {
        // The application copied after the reader had given up: the user's clipboard still
        // goes back.
        lateUntil.reset();
        restoreClipboard(std::move(lateSaved));
      }
    } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
      held.clear();
      holding = false;
    } else if (event.type == SelectionRequest) {
      answer(event.xselectionrequest);
    }
  }

  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom into = request.property == None ? request.target : request.property;
    if (holding && request.selection == clipboard) {
      if (request.target == targets) {
        std::vector<Atom> offered{targets};
        for (const SavedTarget& saved : held) offered.push_back(saved.target);
        XChangeProperty(display, request.requestor, into, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered.data()),
                        static_cast<int>(offered.size()));
        reply.property = into;
      } else if (auto it =
                     std::find_if(held.begin(), held.end(),
                                  [&](const SavedTarget& t) { return t.target == request.target; });
                 it != held.end()) {
        const SavedTarget& saved = *it;
        const int unit = saved.format == 32 ? static_cast<int>(sizeof(long)) : saved.format / 8;
        XChangeProperty(display, request.requestor, into, saved.type, saved.format, PropModeReplace,
                        saved.data.data(),
                        static_cast<int>(saved.data.size() / static_cast<std::size_t>(unit)));
        reply.property = into;
      }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
  }

  // Waits for an event that matches, serving the others, until the deadline.
  bool waitFor(const std::function<bool(XEvent&)>& match, Clock::time_point deadline, XEvent& out) {
    for (;;) {
      while (XPending(display) > 0) {
        XNextEvent(display, &out);
        if (match(out)) return true;
        serve(out);
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left));
    }
  }

  std::optional<Property> takeProperty() {
    Property p;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const long maxLongs = static_cast<long>(kMaxSavedTargetBytes / 4);
    if (XGetWindowProperty(display, window, property, 0, maxLongs, True, AnyPropertyType, &p.type,
                           &p.format, &p.items, &left, &data) != Success) {
      return std::nullopt;
    }
    if (data) {
      const std::size_t unit =
          p.format == 32 ? sizeof(long) : static_cast<std::size_t>(p.format / 8);
      p.bytes.assign(data, data + p.items * unit);
      XFree(data);
    }
    if (left > 0 || p.type == incr) {
      XDeleteProperty(display, window, property);
      p.type = incr;  // too large to take in one piece
    }
    return p;
  }

  // Asks the selection's owner for target; none when it refuses or does not answer in time.
  std::optional<Property> convert(Atom selection, Atom target,
                                  std::optional<Clock::time_point> until = std::nullopt) {
    XDeleteProperty(display, window, property);
    XConvertSelection(display, selection, target, property, window, CurrentTime);
    XFlush(display);
    XEvent event;
    const bool answered = waitFor(
        [&](XEvent& e) {
          return e.type == SelectionNotify && e.xselection.selection == selection &&
                 e.xselection.target == target;
        },
        std::min(Clock::now() + std::chrono::milliseconds(kConvertTimeoutMs),
                 until.value_or(Clock::time_point::max())),
        event);
    if (!answered || event.xselection.property == None) return std::nullopt;
    return takeProperty();
  }

  std::optional<std::string> text(Atom selection, bool& tooLarge) {
    std::optional<Property> p = convert(selection, utf8);
    if (!p) p = convert(selection, XA_STRING);
    if (!p || p->format != 8) return std::nullopt;
    if (p->type == incr) {
      tooLarge = true;
      return std::nullopt;
    }
    return std::string(p->bytes.begin(), p->bytes.end());
  }

  // The WM_CLASS of the focused window or the nearest ancestor that has one.
  std::vector<std::string> focusedClasses() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    for (int depth = 0; focus != 0 && focus != PointerRoot && focus != root && depth < 16;
         ++depth) {
      XClassHint hint{};
      if (XGetClassHint(display, focus, &hint)) {
        std::vector<std::string> names;
        if (hint.res_name) names.emplace_back(hint.res_name);
        if (hint.res_class) names.emplace_back(hint.res_class);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return names;
      }
      Window rootReturn = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count)) break;
      if (children) XFree(children);
      focus = parent;
    }
    return {};
  }

  // Every target the clipboard's owner offers, with its data.
  std::vector<SavedTarget> saveClipboard() {
    const Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == window) return held;
    std::vector<SavedTarget> saved;
    if (owner == None) return saved;
    // One owner's answers together get the time of one conversion, and the memory of a few.
    const auto until = Clock::now() + std::chrono::milliseconds(kConvertTimeoutMs);
    std::size_t total = 0;
    const std::optional<Property> offered = convert(clipboard, targets, until);
    if (!offered || offered->format != 32) return saved;
    const auto* atoms = reinterpret_cast<const long*>(offered->bytes.data());
    for (unsigned long i = 0; i < offered->items; ++i) {
      const auto target = static_cast<Atom>(atoms[i]);
      if (target == targets || target == timestamp || target == multiple || target == saveTargets ||
          target == delete_) {
        continue;
      }
      if (Clock::now() >= until || total >= kMaxSavedBytes) break;
      std::optional<Property> p = convert(clipboard, target, until);
      if (!p || p->type == incr || p->type == None) continue;
      total += p->bytes.size();
      saved.push_back({target, p->type, p->format, std::move(p->bytes)});
    }
    return saved;
  }

  void restoreClipboard(std::vector<SavedTarget> saved) {
    if (saved.empty()) {
      // There was nothing on it: take the copy off again.
      held.clear();
      holding = false;
      XSetSelectionOwner(display, clipboard, None, CurrentTime);
    } else {
      held = std::move(saved);
      holding = true;
      XSetSelectionOwner(display, clipboard, window, CurrentTime);
    }
    XFlush(display);
  }
};

const std::vector<std::string>& XSelectionReader::terminalClasses() {
  static const std::vector<std::string> names = {"xterm",
                                                 "uxterm",
                                                 "urxvt",
                                                 "rxvt",
                                                 "gnome-terminal",
                                                 "gnome-terminal-server",
                                                 "konsole",
                                                 "xfce4-terminal",
                                                 "terminator",
                                                 "tilix",
                                                 "alacritty",
                                                 "kitty",
                                                 "st",
                                                 "st-256color",
                                                 "lxterminal",
                                                 "mate-terminal",
                                                 "qterminal",
                                                 "terminology",
                                                 "sakura",
                                                 "guake",
                                                 "yakuake",
                                                 "tilda",
                                                 "foot",
                                                 "wezterm",
                                                 "org.wezfurlong.wezterm",
                                                 "cool-retro-term",
                                                 "termite",
                                                 "eterm",
                                                 "aterm",
                                                 "kgx",
                                                 "org.gnome.console",
                                                 "ptyxis",
                                                 "deepin-terminal"};
  return names;
}

bool XSelectionReader::isTerminalClass(const std::string& name) {
  const std::string wanted = lower(name);
  const auto& names = terminalClasses();
  return std::find(names.begin(), names.end(), wanted) != names.end();
}

XSelectionReader::XSelectionReader(Keyboard& keyboard, std::string display, int64_t lateCopyMs)
    : keyboard_(keyboard), displayName_(std::move(display)), lateCopyMs_(lateCopyMs) {
  // A window that vanishes between two requests (the focused one closing, a selection owner
  // quitting) is ordinary here: its error must not end the process.
  XErrorTrap::install();
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { run(); });
}

XSelectionReader::~XSelectionReader() {
  alive_.reset();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // An eventfd written once cannot be full.
  }
  thread_.join();
  ::close(wakeFd_);
}

void XSelectionReader::read(Loop& loop, int64_t copyWaitMs, Done done) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({&loop, copyWaitMs, std::move(done)});
  }
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // Already woken.
  }
}

void XSelectionReader::run() {
  for (;;) {
    std::optional<Job> job;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
    }
    if (job) {
      Result result = readNow(job->copyWaitMs);
      std::weak_ptr<int> alive = aliveWatch_;
      job->loop->post([alive, done = std::move(job->done), result = std::move(result)] {
        if (!alive.expired()) done(result);
      });
      continue;
    }
    // Idle: serve the clipboard held for the user, and wait for work.
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {-1, POLLIN, 0}};
    if (connection_) fds[1].fd = ConnectionNumber(connection_->display);
    if (connection_) {
      XEvent event;
      while (XPending(connection_->display) > 0) {
        XNextEvent(connection_->display, &event);
        connection_->serve(event);
      }
    }
    int timeout = -1;
    if (connection_ && connection_->lateCopyWatched()) {
      timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     *connection_->lateUntil - Clock::now())
                                     .count()) +
                1;
    }
    ::poll(fds, connection_ ? 2 : 1, timeout);
    uint64_t count = 0;
    if (::read(wakeFd_, &count, sizeof count) < 0) {
      // Nothing to take: an X event woke us.
    }
  }
}

SelectionReader::Result XSelectionReader::readNow(int64_t copyWaitMs) {
  if (!connection_) {
    auto connection = std::make_unique<Connection>();
    std::string problem;
    if (!connection->open(displayName_, problem)) return {Outcome::Failed, {}, problem};
    connection_ = std::move(connection);
  }
  Connection& c = *connection_;
  c.lateUntil.reset();
  bool tooLarge = false;
  if (XGetSelectionOwner(c.display, XA_PRIMARY) != None) {
    std::optional<std::string> primary = c.text(XA_PRIMARY, tooLarge);
    if (tooLarge) return {Outcome::TooLong, {}, {}};
    if (primary && !primary->empty()) return {Outcome::Text, std::move(*primary), {}};
  }
  for (const std::string& name : c.focusedClasses()) {
    if (isTerminalClass(name)) return {Outcome::Terminal, {}, {}};
  }

  std::vector<SavedTarget> saved = c.saveClipboard();
  // Drops owner changes seen so far: only the one after the copy counts.
  XSync(c.display, False);
  XEvent event;
  while (XPending(c.display) > 0) {
    XNextEvent(c.display, &event);
    c.serve(event);
  }
  if (!keyboard_.copy()) return {Outcome::Failed, {}, "Control+C: " + keyboard_.problem()};
  const bool copied = c.waitFor(
      [&](XEvent& e) {
        if (e.type != c.fixesEvent + XFixesSelectionNotify) return false;
        const auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(e);
        return notify.selection == c.clipboard && notify.owner != c.window && notify.owner != None;
      },
      Clock::now() + std::chrono::milliseconds(copyWaitMs), event);
  if (!copied) {
    c.lateSaved = std::move(saved);
    c.lateUntil = Clock::now() + std::chrono::milliseconds(lateCopyMs_);
    return {Outcome::Nothing, {}, {}};
  }
  std::optional<std::string> text = c.text(c.clipboard, tooLarge);
  c.restoreClipboard(std::move(saved));
  if (tooLarge) return {Outcome::TooLong, {}, {}};
  if (!text || text->empty()) return {Outcome::Nothing, {}, {}};
  return {Outcome::Text, std::move(*text), {}};
}

}  // namespace platform
