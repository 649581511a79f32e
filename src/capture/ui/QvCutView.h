#pragma once

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <vector>

#include "capture/CutPageModel.h"
#include "core/NotificationCenter.h"
#include "core/ui/PageView.h"
#include "platform/Loop.h"

// The screenshot page ("智能截图"): how to start a capture with each connected device, one tab
// per device. Asks for the device list at once and every five minutes while it exists.
class QvCutView final : public PageView {
 public:
  QvCutView(core::NotificationCenter& center, platform::Loop& loop, QWidget* parent = nullptr);
  ~QvCutView() override;

  void cancelView() override { poll_.cancel(); }
  void refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& devices) override;
  // The same with the devices' model names, for the page's own tests.
  void showDevices(const std::vector<std::optional<std::string>>& deviceTypes);
  const capture::CutPageContent& content() const { return content_; }

 private:
  void render();

  core::NotificationCenter& center_;
  platform::TimerHandle poll_;
  std::vector<std::optional<std::string>> deviceTypes_;
  std::size_t selected_ = 0;
  capture::CutPageContent content_;
  QWidget* deviceArea_;
  QWidget* placeholder_;
  QWidget* tabRow_;
  std::vector<QPushButton*> tabs_;
  std::vector<QLabel*> hints_;
  QLabel* picture_;
};
