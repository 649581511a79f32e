#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "ai/AIPageModel.h"
#include "core/NotificationCenter.h"
#include "core/ui/PageView.h"
#include "platform/Loop.h"

// The "前往 Zentik" button: highlighted while pressed, opens the AI application on release.
class QvOpenAIBtn final : public QWidget {
 public:
  QvOpenAIBtn(std::function<void()> openAIWindow, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setTitleColor(const QColor& color);

  std::function<void()> openAIWindow_;
  QWidget* BG = nullptr;
  QLabel* content = nullptr;
};

// The AI page ("Zentik"): the connected devices as tabs, how the selected device's keys reach the
// AI application, its picture, and the "前往 Zentik" button. AIPageModel decides what shows.
class QvNavView final : public PageView, private AIPageView {
 public:
  QvNavView(core::NotificationCenter& center, platform::Loop& loop,
            std::function<void()> navCheckAIdevice, QWidget* parent = nullptr);
  ~QvNavView() override;

  void initView() override;
  void cancelView() override { model_.cancelView(); }
  void refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& devices) override;
  void checkAIDevice(bool hasAIDevice) override { model_.checkAIDevice(hasAIDevice); }

  AIPageModel& model() { return model_; }

 private:
  void setNoDevice(bool noDevice) override;
  void setTab(int index, const std::string& title, bool visible, bool selected) override;
  void setHints(const std::array<std::string, 4>& lines) override;
  void setPicture(const std::string& image) override;

  void buildNullView();
  void buildNavView();

  AIPageModel model_;
  QWidget* nullView = nullptr;
  QWidget* navView = nullptr;
  QvOpenAIBtn* openAIView = nullptr;
  QLabel* mouseImage = nullptr;
  std::array<QPushButton*, AIPageModel::kMaxTabs> btnArr{};
  std::array<QWidget*, AIPageModel::kMaxTabs> btnBottomArr{};
  std::array<QLabel*, 4> hints{};
};
