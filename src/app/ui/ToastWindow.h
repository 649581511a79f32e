#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "app/AppPorts.h"
#include "app/ToastLayout.h"

// The toast window: a 320 x 120 message window centred over the main window; it stays until the
// user closes it.
class ToastWindow final : public ToastWindowPort {
 public:
  explicit ToastWindow(std::function<QWidget*()> mainWindow);
  ~ToastWindow() override;

  void showToast(const std::string& text) override;

  QWidget* window() const { return window_; }
  QLabel* field() const { return field_; }
  // The font the message is measured and drawn in (14 px system font).
  static QFont messageFont();

 private:
  void setView(const QString& text);

  std::function<QWidget*()> mainWindow_;
  QPointer<QWidget> window_;
  QLabel* field_ = nullptr;
};
