#include "session/QvCorrectWindowControl.h"

#include <cmath>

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
  view_.setCloseAction([this] { closeClicked(); });
  apply(created);
}

QvCorrectWindowControl::~QvCorrectWindowControl() {
  view_.setCloseAction(nullptr);
}

CorrectWindowLayout QvCorrectWindowControl::emptyLayout(double screenWidth) {
  CorrectWindowLayout layout;
  layout.frame = {{screenWidth - kCorrectRightInset, kWindowBottom}, {64, kCorrectHeight}};
  layout.textHolder = {{kCorrectHolderX, 0}, {kCorrectEmptyHolderWidth, kCorrectHolderHeight}};
  layout.closeButton = {{layout.frame.size.width - 24, 28}, {kCloseSize, kCloseSize}};
  return layout;
}

CorrectWindowLayout QvCorrectWindowControl::textLayout(double screenWidth, const std::string& text,
                                                       double textWidth) {
  // A width that is not a number counts as empty text rather than a window of any size.
  const double w = std::isfinite(textWidth) && textWidth > 0 ? textWidth : 0;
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

void QvCorrectWindowControl::setText(const std::string& text) {
  std::weak_ptr<QvCorrectWindowControl*> weak = self_;
  mainLoop_.post([weak, text] {
    const auto self = weak.lock();
    if (!self) return;  // the window went away before the text arrived
    QvCorrectWindowControl& me = **self;
    me.apply(textLayout(me.view_.screenWidth(), text, me.view_.textWidth(text)));
  });
}

void QvCorrectWindowControl::hidden() {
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
