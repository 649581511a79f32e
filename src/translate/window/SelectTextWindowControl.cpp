/*
 * This code drives the select-text window's content and visibility. setData may be called from any
 * thread; it is funnelled to apply on the main loop. apply picks the text and tone by result kind,
 * and on kStarted it also places and shows the window and starts the desktop watcher. copyClick
 * and saveClick act on the last translation. A save asks the view for a path, writes on the writer
 * loop and reports on the main loop. Posted callbacks hold alive_ only as a weak_ptr, so any that
 * run after the controller is destroyed do nothing.
 */
#include "translate/window/SelectTextWindowControl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/QvConfig.h"
#include "core/QvUtils.h"

namespace {

// Every log line carries the current system time; this file uses type 15 for failures and 16 for
// successes.
void log(int64_t type, const std::string& text) {
  QvUtils::sendLog(type, QvUtils::getSystemTime(), text);
}

// start..end is where the window's leading edge may go; a screen smaller than the window keeps
// the leading edge on it.
int clampEdge(int wanted, int start, int length, int size) {
  // For example, wanted 1700 on a 0..1920 screen with size 480 gives min(1700, 1440) = 1440. On a
  // 400-wide screen, min gives −80 and max returns 0, the screen's start.
  return std::max(start, std::min(wanted, start + length - size));
}

}  // namespace

SelectTextWindowControl::SelectTextWindowControl(platform::Loop& main, platform::Loop& writer,
                                                 platform::Pasteboard& pasteboard,
                                                 SelectTextWindowView& view, WriteFile write,
                                                 platform::GlobalKeys* desktop)
    : main_(main),
      writer_(writer),
      pasteboard_(pasteboard),
      view_(view),
      write_(std::move(write)),
      desktop_(desktop) {}

SelectTextWindowControl::~SelectTextWindowControl() {
  // Stops the watcher only if it was started and not already stopped by closed.
  if (watching_) desktop_->stop();
}

SelectTextWindowControl::WriteFile SelectTextWindowControl::defaultWrite() {
  return [](const std::string& path, const std::string& text) {
    return QvConfig::writeAtomically(path, text, true);
  };
}

DesktopRect SelectTextWindowControl::frameNear(DesktopPoint pointer, DesktopRect screen) {
  // x is 24 px right of the pointer and y at the pointer's height, each clamped to the screen
  // area.
  return {clampEdge(pointer.x + kPointerGap, screen.x, screen.width, kWidth),
          clampEdge(pointer.y, screen.y, screen.height, kHeight), kWidth, kHeight};
}

void SelectTextWindowControl::setData(const std::string& original, const std::string& traData,
                                      int type) {
  // Already on the main loop, so the call runs at once without a post.
  if (main_.runsOnCurrentThread()) {
    apply(original, traData, type);
    return;
  }
  // Results come from the network thread; views are touched on the main loop only.
  main_.post([this, weak = std::weak_ptr<int>(alive_), original, traData, type] {
    // alive_ is owned only by the controller, so lock fails once the controller is destroyed.
    if (weak.lock()) apply(original, traData, type);
  });
}

void SelectTextWindowControl::apply(const std::string& original, const std::string& traData,
                                    int type) {
  // Every kind drops the previous texts first, so copy and save refuse after a progress or error
  // line.
  originalData_.clear();
  traData_.clear();
  switch (type) {
    case kStarted:
      state_ = State::Progress;
      view_.showText("正在翻译，请稍后...", SelectTextWindowView::Tone::Progress);
      // The window is placed for the screen under the pointer, not necessarily the primary screen.
      view_.showAt(frameNear(view_.pointer(), view_.screenAreaAt(view_.pointer())));
      watchDesktop();
      return;
    case kResult:
      originalData_ = original;
      traData_ = traData;
      // A result that arrives after the window was closed updates the texts but keeps the state
      // Hidden, so desktop events stay ignored.
      state_ = state_ == State::Hidden ? State::Hidden : State::Result;
      view_.showText(traData, SelectTextWindowView::Tone::Result);
      return;
    case kEmptySelection:
    case kTooLong:
    case kNoEngine:
    case kTimeout: {
      static const char* const kErrors[] = {"划词不能为空", "划词翻译划词文本字数过长",
                                            "翻译引擎错误", "翻译超时"};
      state_ = state_ == State::Hidden ? State::Hidden : State::Error;
      // Subtracting kEmptySelection maps kinds 2..5 to messages 0..3; kTimeout (5) gives index 3.
      view_.showText(kErrors[type - kEmptySelection], SelectTextWindowView::Tone::Error);
      return;
    }
    default:
      return;  // an unknown kind only empties the lists
  }
}

void SelectTextWindowControl::copyClick() {
  // Empty after a progress or error line, or before any result.
  if (traData_.empty()) {
    log(15, "翻译文本为空，复制失败");
    return;
  }
  pasteboard_.setString(traData_);
  view_.showNotice("复制成功");
  log(16, "划词翻译文本复制成功");
}

void SelectTextWindowControl::saveClick() {
  if (traData_.empty()) {
    log(15, "翻译文本为空，保存失败");
    return;
  }
  // The text as it was when the user clicked, whatever arrives while the panel is open.
  view_.askSavePath(QvUtils::createFileName() + ".txt",
                    [this, weak = std::weak_ptr<int>(alive_),
                     text = traData_](const std::optional<std::string>& path) {
                      // No path means the user cancelled, and nothing is written.
                      if (weak.lock() && path) save(*path, text);
                    });
}

void SelectTextWindowControl::save(const std::string& path, const std::string& text) {
  writer_.post(
      [this, &main = main_, weak = std::weak_ptr<int>(alive_), write = write_, path, text] {
        // Cleared so that a failure that sets no errno reports EIO rather than a stale code.
        errno = 0;
        const bool ok = write(path, text);
        // The reason is formatted on the writer thread and carried back as a string.
        const std::string reason = ok ? std::string() : std::strerror(errno ? errno : EIO);
        // Back on the main loop: this is used only once the token shows the window still exists.
        main.post([this, weak, ok, path, reason] {
          if (!weak.lock()) return;
          if (ok) {
            log(16, "划词翻译文本保存成功");
            return;
          }
          log(15, "划词翻译文本保存失败 " + path + ": " + reason);
          view_.showNotice("保存失败：" + reason);
        });
      });
}

void SelectTextWindowControl::watchDesktop() {
  // Nothing to do without a watcher, or while one is already running.
  if (!desktop_ || watching_) return;
  watching_ = true;
  desktop_->start([this](const platform::GlobalKeys::Event& event) { desktopEvent(event); },
                  // The key listener tells the user about the same watcher problems.
                  [](const std::string& problem) { QvUtils::M_LOG("划词翻译窗口: " + problem); });
}

void SelectTextWindowControl::closed() {
  // Set even without a watcher, so later results and events see the window as closed.
  state_ = State::Hidden;
  if (!watching_) return;
  watching_ = false;
  desktop_->stop();
}

void SelectTextWindowControl::desktopEvent(const platform::GlobalKeys::Event& event) {
  // Events still arriving after the window closed are ignored.
  if (state_ == State::Hidden) return;
  using Kind = platform::GlobalKeys::Event::Type;
  bool close = event.type == Kind::keyPress && event.code == kEscapeKeycode;
  if (event.type == Kind::buttonPress) {
    const DesktopPoint at = view_.pointer();
    const DesktopRect f = view_.frame();
    // Any button press outside the window's current frame closes it, with the right and bottom
    // edges exclusive. For a frame at (100,100) sized 480×320, a press at x = 580 is outside. The
    // position read is the pointer's at handling time.
    close = at.x < f.x || at.y < f.y || at.x >= f.x + f.width || at.y >= f.y + f.height;
  }
  if (close) view_.hideWindow();  // the view reports it back through closed()
}
