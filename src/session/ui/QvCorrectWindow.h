/*
 * Declares the correction window, which implements CorrectWindowView on the Qt floating window.
 * The pen background and pen live as long as the window. The text holder, field and close button
 * are QPointers because setLayout deletes and recreates them, and a deleted one reads as null.
 */
#pragma once

#include <QLabel>
#include <QPointer>

#include "session/VoiceWindowViews.h"
#include "session/ui/QvCloseButton.h"
#include "session/ui/QvFloatingWindow.h"
#include "session/ui/QvWaveBGView.h"

// The correction window: a pen icon followed by the running text, and a close button.
// QvCorrectWindowControl decides its size and content.
class QvCorrectWindow final : public QvFloatingWindow, public CorrectWindowView {
 public:
  explicit QvCorrectWindow(QWidget* parent = nullptr);

  double screenWidth() const override { return primaryScreenWidth(); }
  double textWidth(const std::string& text) const override;
  void setLayout(const CorrectWindowLayout& layout) override;
  void orderFront() override { QvFloatingWindow::orderFront(); }
  void orderOut() override { QvFloatingWindow::orderOut(); }
  void setCloseAction(std::function<void()> action) override;

  // These are null before the first setLayout or when the latest layout had none, and each
  // setLayout hands out new widgets.
  QWidget* textHolder() const { return holder_; }
  QLabel* textField() const { return field_; }
  QvCloseButton* closeButton() const { return close_; }
  static QFont textFont();

 protected:
  QRegion visibleShape() const override;

 private:
  QvWaveBGView* penBackground_;
  QLabel* pen_;
  QPointer<QvWaveBGView> holder_;
  QPointer<QLabel> field_;
  QPointer<QvCloseButton> close_;
  std::function<void()> closeAction_;
};
