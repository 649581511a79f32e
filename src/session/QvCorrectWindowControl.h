#pragma once

#include <memory>
#include <string>

#include "platform/Loop.h"
#include "session/QvVoiceWindowDelegate.h"
#include "session/VoiceWindowViews.h"

// The correction window: a pen icon followed by the text recognised so far, growing with the
// text up to 600 points of text. setText may be called from any thread; the rest runs on the
// main thread.
class QvCorrectWindowControl {
 public:
  QvCorrectWindowControl(platform::Loop& mainLoop, CorrectWindowView& view);
  ~QvCorrectWindowControl();
  QvCorrectWindowControl(const QvCorrectWindowControl&) = delete;
  QvCorrectWindowControl& operator=(const QvCorrectWindowControl&) = delete;

  void setDelegate(QvVoiceWindowDelegate* delegate) { delegate_ = delegate; }

  // Empty, at its place near the bottom right of the main screen, in front.
  void show();
  // Shows the text (on the main loop); of a long text, its end (see shownText).
  void setText(const std::string& text);
  void hidden();
  void closeClicked();

  const CorrectWindowLayout& layout() const { return layout_; }

  // The layouts for a screen width: the empty window, and the window showing a text whose width
  // in the window's font is textWidth.
  static CorrectWindowLayout emptyLayout(double screenWidth);
  static CorrectWindowLayout textLayout(double screenWidth, const std::string& text,
                                        double textWidth);
  // What the window shows of a running text: its printable characters, and of a text longer
  // than kShownCharacters an ellipsis and its last characters. The window is at most 600 points
  // wide, and a text from outside may be of any length: only this much reaches the main loop.
  static std::string shownText(const std::string& text);
  static constexpr std::size_t kShownCharacters = 256;

 private:
  void apply(CorrectWindowLayout layout);

  platform::Loop& mainLoop_;
  CorrectWindowView& view_;
  QvVoiceWindowDelegate* delegate_ = nullptr;
  CorrectWindowLayout layout_;
  // Tasks posted by setText check it on the main thread before touching the window.
  std::shared_ptr<QvCorrectWindowControl*> self_;
};
