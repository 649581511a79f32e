#include "platform/linux/XInputKeyWatcher.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/linux/XErrorTrap.h"

namespace platform {

// The handlers, shared with tasks already posted so that stop can disarm them.
struct XInputKeyWatcher::Sink {
  std::mutex mutex;
  Handler handler;
  Problem problem;
};

namespace {

// Xlib ends the process when a connection breaks unless the display has an exit handler that
// returns; this one marks the connection lost instead.
void markLost(Display* /*display*/, void* lost) {
  *static_cast<bool*>(lost) = true;
}

// The XInput2 opcode, or none when the server lacks XInput 2.0.
std::optional<int> xinput2(Display* display) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return std::nullopt;
  int major = 2;
  int minor = 0;
  if (XIQueryVersion(display, &major, &minor) != Success) return std::nullopt;
  return opcode;
}

void selectRawEvents(Display* display) {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  XSync(display, False);
}

}  // namespace

XInputKeyWatcher::XInputKeyWatcher(Loop& mainLoop, std::optional<std::string> display)
    : mainLoop_(mainLoop), display_(std::move(display)), sink_(std::make_shared<Sink>()) {}

XInputKeyWatcher::~XInputKeyWatcher() {
  stop();
}

void XInputKeyWatcher::start(Handler handler, Problem problem) {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(sink_->mutex);
    sink_->handler = std::move(handler);
    sink_->problem = std::move(problem);
  }
  stopping_ = false;
  XErrorTrap::install();  // else a lost server ends the process before markLost runs
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "x-keys");
    run();
  });
}

void XInputKeyWatcher::stop() {
  {
    std::lock_guard lock(sink_->mutex);
    sink_->handler = nullptr;
    sink_->problem = nullptr;
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // The eventfd cannot be full after one write; the thread also checks stopping_ on its own.
  }
  thread_.join();
  ::close(wakeFd_);
  wakeFd_ = -1;
}

void XInputKeyWatcher::post(const Event& event) {
  std::weak_ptr<Sink> weak = sink_;
  mainLoop_.post([weak, event] {
    if (auto sink = weak.lock()) {
      Handler handler;
      {
        std::lock_guard lock(sink->mutex);
        handler = sink->handler;
      }
      if (handler) handler(event);
    }
  });
}

void XInputKeyWatcher::report(const std::string& text) {
  std::weak_ptr<Sink> weak = sink_;
  mainLoop_.post([weak, text] {
    if (auto sink = weak.lock()) {
      Problem problem;
      {
        std::lock_guard lock(sink->mutex);
        problem = sink->problem;
      }
      if (problem) problem(text);
    }
  });
}

bool XInputKeyWatcher::waitForRetry(int64_t delayMs) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopping_; });
}

void XInputKeyWatcher::run() {
  int64_t delay = kFirstRetryMs;
  std::string lastProblem;
  bool watchedBefore = false;
  for (;;) {
    std::string why;
    const bool watched = watch(why);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (watched) {
      watchedBefore = true;
      delay = kFirstRetryMs;
      post({Event::Type::connectionLost, 0});
    }
    // One line per kind of trouble, not one per retry.
    if (why != lastProblem) {
      report("key watcher: " + why + (watchedBefore || watched ? "; reconnecting" : "; retrying"));
      lastProblem = why;
    }
    if (!waitForRetry(delay)) return;
    delay = std::min(delay * 2, kLongestRetryMs);
  }
}

bool XInputKeyWatcher::watch(std::string& why) {
  Display* display = XOpenDisplay(display_ ? display_->c_str() : nullptr);
  if (!display) {
    why = "cannot open the display";
    return false;
  }
  bool lost = false;
  XSetIOErrorExitHandler(display, markLost, &lost);
  const std::optional<int> opcode = xinput2(display);
  if (!opcode) {
    why = "the X server has no XInput 2";
    XCloseDisplay(display);
    return false;
  }
  selectRawEvents(display);
  if (lost) {
    why = "the display went away";
    XCloseDisplay(display);
    return false;
  }
  report("key watcher: watching the keyboard");

  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  while (!lost) {
    while (!lost && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != *opcode) continue;
      if (!XGetEventData(display, cookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      const auto code = static_cast<uint32_t>(raw->detail);
      switch (cookie->evtype) {
        case XI_RawKeyPress:
          post({Event::Type::keyPress, code});
          break;
        case XI_RawKeyRelease:
          post({Event::Type::keyRelease, code});
          break;
        case XI_RawButtonPress:
          if (code == 1 || code == 3) post({Event::Type::buttonPress, code});
          break;
        default:
          break;
      }
      XFreeEventData(display, cookie);
    }
    if (lost) break;
    if (::poll(fds, 2, -1) < 0) continue;  // EINTR
    if (fds[1].revents) {
      XCloseDisplay(display);
      return true;  // stopping: run() sees it
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Let Xlib find the end of the stream and call the exit handler.
      XSync(display, False);
      if (!lost) continue;
    }
  }
  why = "lost the connection to the display";
  XCloseDisplay(display);
  return true;
}

}  // namespace platform
