#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "update/VersionUpdateView.h"

// The update prompt: the message, "取消" and "立即更新". It comes by itself at start, so it
// never takes the focus from the application the user types into; its buttons still work.
class QvVersionUpdateWindow final : public VersionUpdateView {
 public:
  // buttonClick gets the tag: 0 for "取消", 1 for "立即更新".
  QvVersionUpdateWindow(std::function<QWidget*()> mainWindow,
                        std::function<void(int tag)> buttonClick);
  ~QvVersionUpdateWindow() override;

  void showVersionUpdate(const std::string& message) override;
  void hide() override;

  QWidget* window() const { return window_; }

 private:
  std::function<QWidget*()> mainWindow_;
  QPointer<QWidget> window_;
  QLabel* message_ = nullptr;
};
