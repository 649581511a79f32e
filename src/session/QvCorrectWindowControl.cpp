/*
 * Drives the correction window through CorrectWindowView. Each state is a CorrectWindowLayout,
 * which apply stores in layout_ and pushes to the view. The constructor places the window at its
 * created size. show resets it to the empty layout in front. setText trims the text and posts the
 * layout change to the main loop. hidden strips the text parts before ordering the window out.
 * Posted tasks hold self_ only weakly, so once the destructor drops it, any pending task returns
 * without touching the window.
 */
#include "session/QvCorrectWindowControl.h"

#include <cmath>

#include "platform/PrintableText.h"
#include "session/VoiceWindowGeometry.h"

using namespace voicewindow;

QvCorrectWindowControl::QvCorrectWindowControl(platform::Loop& mainLoop, CorrectWindowView& view)
    : mainLoop_(mainLoop), view_(view), self_(std::make_shared<QvCorrectWindowControl*>(this)) {
  // As created: wider and further right than once shown, with no text holder yet.
  const double screenWidth = view_.screenWidth();
  CorrectWindowLayout created;
  created.frame = {{screenWidth - kCorrectCreatedRightInset, kWindowBottom},
                   {kCorrectCreatedWidth, kCorrectHeight}};
  created.closeButton = {{kCorrectCreatedWidth - 24, 28}, {kCloseSize, kCloseSize}};
  // The lambda captures this, which is why the destructor clears the action.
  view_.setCloseAction([this] { closeClicked(); });
  apply(created);
}

QvCorrectWindowControl::~QvCorrectWindowControl() {
  view_.setCloseAction(nullptr);
}

CorrectWindowLayout QvCorrectWindowControl::emptyLayout(double screenWidth) {
  CorrectWindowLayout layout;
  // With a 1920-point screen, the origin x is 1240 and the close button sits at x 40 inside the
  // 64-point frame.
  layout.frame = {{screenWidth - kCorrectRightInset, kWindowBottom}, {64, kCorrectHeight}};
  layout.textHolder = {{kCorrectHolderX, 0}, {kCorrectEmptyHolderWidth, kCorrectHolderHeight}};
  layout.closeButton = {{layout.frame.size.width - 24, 28}, {kCloseSize, kCloseSize}};
  return layout;
}

CorrectWindowLayout QvCorrectWindowControl::textLayout(double screenWidth, const std::string& text,
                                                       double textWidth) {
  // A width that is not a number counts as empty text rather than a window of any size.
  const double w = std::isfinite(textWidth) && textWidth > 0 ? textWidth : 0;
  // For a text 200 wide, T is 210: a 276-wide frame, a 226-wide holder and the close button at x
  // 248. For a text 700 wide, T is capped at 600 and the frame is 666 wide.
  const double T = w <= kCorrectMaxTextWidth ? w + 10 : kCorrectMaxTextWidth;
  CorrectWindowLayout layout;
  layout.frame = {{screenWidth - kCorrectRightInset, kWindowBottom}, {T + 66, kCorrectHeight}};
  layout.textHolder = {{kCorrectHolderX, 0}, {T + 16, kCorrectHolderHeight}};
  layout.textField = {{8, 4}, {T, 24}};
  layout.text = text;
  layout.closeButton = {{layout.frame.size.width - 28, 28}, {kCloseSize, kCloseSize}};
  return layout;
}

void QvCorrectWindowControl::apply(CorrectWindowLayout layout) {
  layout_ = std::move(layout);
  view_.setLayout(layout_);
}

void QvCorrectWindowControl::show() {
  apply(emptyLayout(view_.screenWidth()));
  view_.orderFront();
}

std::string QvCorrectWindowControl::shownText(const std::string& text) {
  // Walk back over kShownCharacters characters (a continuation byte does not start one), and
  // never over more bytes than that many characters can have.
  std::size_t start = text.size();
  std::size_t characters = 0;
  // Stops after 256 lead bytes or 1024 bytes. Of 300 ASCII characters, start ends at 44.
  while (start > 0 && characters < kShownCharacters && text.size() - start < 4 * kShownCharacters) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++characters;
  }
  const std::size_t cut = start;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  const std::string_view tail = std::string_view(text).substr(start);
  // The ellipsis appears only when bytes before the tail were dropped.
  return (cut > 0 ? "…" : "") + platform::printableText(tail);
}

void QvCorrectWindowControl::setText(const std::string& text) {
  std::weak_ptr<QvCorrectWindowControl*> weak = self_;
  // shownText runs on the calling thread, so only the trimmed text is copied into the task.
  mainLoop_.post([weak, text = shownText(text)] {
    const auto self = weak.lock();
    if (!self) return;  // the window went away before the text arrived
    QvCorrectWindowControl& me = **self;
    // The width is measured on the main thread, when the layout is applied.
    me.apply(textLayout(me.view_.screenWidth(), text, me.view_.textWidth(text)));
  });
}

void QvCorrectWindowControl::hidden() {
  // Keeps the last frame and close button; show or setText rebuilds the text parts.
  CorrectWindowLayout layout = layout_;
  layout.textHolder.reset();
  layout.textField.reset();
  layout.text.clear();
  apply(std::move(layout));
  view_.orderOut();
}

void QvCorrectWindowControl::closeClicked() {
  if (delegate_) delegate_->useCloseCorrectIcon();
}
