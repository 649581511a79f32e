#pragma once

#include <QLabel>
#include <QPushButton>
#include <array>
#include <vector>

#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "core/ui/PageView.h"
#include "core/ui/QvDropdownSelectView.h"
#include "core/ui/QvImageSwitch.h"
#include "platform/Loop.h"
#include "translate/page/TranslatePageModel.h"

// The translation page ("翻译"): the voice key's translation mode, the languages of voice
// translation and of select-text translation, and the automatic Chinese/English direction.
// Clicks go to TranslatePageModel, which writes the store and tells the page what to show.
class QvTraslationView final : public PageView, private TranslatePageView {
 public:
  QvTraslationView(QvConfig& config, core::NotificationCenter& center, platform::Loop& loop,
                   QWidget* parent = nullptr);
  ~QvTraslationView() override;

  // Builds the page, shows the stored settings and starts the device query.
  void initView() override;
  void cancelView() override { model_.cancelView(); }
  // Shows the mode switch only while an A5-family device is connected.
  void refreshA5(bool hasA5Device) override { model_.refreshData(hasA5Device); }

  TranslatePageModel& model() { return model_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setModeOn(bool on) override;
  void setModeVisible(bool visible) override;
  void setDropDownText(int tag, const std::string& name) override;
  void setChToEn(bool on) override;
  void openDropDownList(int tag, const std::vector<std::string>& rows) override;
  void closeDropDownList() override;

  QWidget* buildHeader();
  QWidget* buildSettings();
  QPushButton* makeField(int tag, const char* name);

  TranslatePageModel model_;
  QvImageSwitch* traOpenSwitch = nullptr;
  std::vector<QWidget*> modeRow_;
  QvImageSwitch* punSwitch = nullptr;
  std::array<QPushButton*, 4> fields_{};
  QvDropdownSelectView* dropDownView = nullptr;
};
