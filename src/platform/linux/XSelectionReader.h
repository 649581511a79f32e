#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Keyboard.h"
#include "platform/SelectionReader.h"

namespace platform {

// The selected text on an X11 desktop. The PRIMARY selection holds what the user selected in
// most applications, and reading it changes nothing. Only when it is empty is the focused
// application asked to copy: the clipboard is saved (every target it offers), Control+C sent,
// the copy awaited (XFixes tells when the clipboard's owner changes), the clipboard read, and
// then the saved clipboard put back: this reader owns it with the saved targets and serves them
// until another client takes it (also when the copy comes too late for the caller, within
// kLateCopyMs). A terminal gets no Control+C (it would interrupt the program
// running in it).
//
// What runs where: read() on any thread; the X conversation on a thread of its own with its own
// connection, so a slow or silent selection owner never blocks the caller; answers are posted
// to the caller's loop.
class XSelectionReader final : public SelectionReader {
 public:
  // WM_CLASS names (either part, any case) of terminal emulators.
  static const std::vector<std::string>& terminalClasses();
  // How long one selection owner may take to answer a conversion.
  static constexpr int64_t kConvertTimeoutMs = 2000;
  // A copy that comes later than the caller waited is still undone for this long.
  static constexpr int64_t kLateCopyMs = 1500;
  // Clipboard data larger than this is not saved (it would need the incremental protocol).
  static constexpr std::size_t kMaxSavedTargetBytes = 256 * 1024;
  static constexpr std::size_t kMaxSavedBytes = 4 * 1024 * 1024;

  // display: an X display name; empty uses DISPLAY. lateCopyMs: how long a copy that came too
  // late is still undone.
  explicit XSelectionReader(Keyboard& keyboard, std::string display = {},
                            int64_t lateCopyMs = kLateCopyMs);
  ~XSelectionReader() override;
  XSelectionReader(const XSelectionReader&) = delete;
  XSelectionReader& operator=(const XSelectionReader&) = delete;

  void read(Loop& loop, int64_t copyWaitMs, Done done) override;

  static bool isTerminalClass(const std::string& name);

 private:
  struct Connection;
  struct Job {
    Loop* loop;
    int64_t copyWaitMs;
    Done done;
  };

  void run();
  Result readNow(int64_t copyWaitMs);

  Keyboard& keyboard_;
  const std::string displayName_;
  const int64_t lateCopyMs_;
  std::mutex mutex_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  int wakeFd_ = -1;
  std::unique_ptr<Connection> connection_;                 // the thread's only
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // answers after the end are dropped
  const std::weak_ptr<int> aliveWatch_ = alive_;           // the thread's copy, never changed
  std::thread thread_;
};

}  // namespace platform
