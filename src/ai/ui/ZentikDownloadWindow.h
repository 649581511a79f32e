#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "ai/ZentikInstallerView.h"

// The download offer ("Zentik 下载": where the file goes, "立即下载" or "取消") and the 240 × 120
// progress window with its "后台下载" button. Both centre over the main window.
class ZentikDownloadWindow final : public ZentikInstallerView {
 public:
  // Geometry of the offer, so a test can press its buttons where a user would.
  static constexpr int kOfferWidth = 360;
  static constexpr int kOfferHeight = 150;
  static constexpr int kButtonWidth = 96;
  static constexpr int kButtonHeight = 28;
  static constexpr int kConfirmX = kOfferWidth - 16 - kButtonWidth;
  static constexpr int kButtonY = kOfferHeight - 16 - kButtonHeight;

  explicit ZentikDownloadWindow(std::function<QWidget*()> mainWindow);
  ~ZentikDownloadWindow() override;

  void offer(const std::string& version, const std::string& fileName, const std::string& folder,
             std::function<void()> confirm) override;
  void show() override;
  void download(int64_t percent) override;
  void hidden() override;

  QWidget* offerWindow() const { return offer_; }
  QWidget* progressWindow() const { return window_; }

 private:
  void buildOffer();
  void buildProgress();
  void centre(QWidget* window);

  std::function<QWidget*()> mainWindow_;
  QPointer<QWidget> offer_;
  QLabel* offerText_ = nullptr;
  QPushButton* confirm_ = nullptr;
  std::function<void()> onConfirm_;
  QPointer<QWidget> window_;
  QLabel* text_ = nullptr;
};
