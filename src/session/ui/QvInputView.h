#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <string>
#include <vector>

#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "core/ui/PageView.h"
#include "core/ui/QvDropdownSelectView.h"
#include "core/ui/QvImageSwitch.h"
#include "session/InputSettings.h"

// The typing page ("打字"): the voice key's function, the recognition language, the press mode,
// the typing switches, the voice window and the typing effect. Clicks go to InputSettings, which
// writes the store and tells the page what to show.
class QvInputView final : public PageView, private InputSettingsView {
 public:
  // `dictationEngine`: the words for the engine in use, shown under the language; none, no row.
  QvInputView(QvConfig& config, core::NotificationCenter& center, QWidget* parent = nullptr,
              std::string dictationEngine = {});

  // Builds the page and shows the stored settings.
  void initView() override;
  void cancelView() override {}  // no timer to stop
  // Shows the voice-key switch only while an A5-family device is connected.
  void refreshA5(bool hasA5Device) override { settings_.refreshData(hasA5Device); }

  InputSettings& settings() { return settings_; }

 private:
  void setAsrOpen(bool on) override;
  void setAsrOpenVisible(bool visible) override;
  void setAsrLanText(const std::string& name) override;
  void setLongPress(bool longPress) override;
  void setSwitch(int tag, bool on) override;
  void setIconAndText(bool iconAndText) override;
  void setEffectText(const std::string& text) override;
  void showDropList(int tag, const std::vector<std::string>& rows) override;
  void setVoiceKeyText(int tag, const std::string& label) override;

  QWidget* buildHeader();
  QWidget* buildSettings();
  QvImageSwitch* makeSwitch(int tag, const char* name);
  QRadioButton* makeRadio(int tag, const char* title, const char* name);
  QPushButton* makeField(int listTag, const char* name, int width = 150);

  InputSettings settings_;
  std::string dictationEngine_;
  QvImageSwitch* asrOpenSwitch = nullptr;
  std::vector<QWidget*> asrOpenRow_;
  QPushButton* asrLan = nullptr;
  QRadioButton* longClickBtn = nullptr;
  QRadioButton* shortClickBtn = nullptr;
  QvImageSwitch* punSwitch = nullptr;
  QvImageSwitch* enterSwitch = nullptr;
  QvImageSwitch* corrSwitch = nullptr;
  QRadioButton* IconAndVolumeBtn = nullptr;
  QRadioButton* volumeBtn = nullptr;
  QPushButton* effect = nullptr;
  QvDropdownSelectView* asrDropView = nullptr;
  QvDropdownSelectView* effectDropView = nullptr;
  QPushButton* asrKey = nullptr;  // the keyboard's voice keys
  QPushButton* traKey = nullptr;
  QvDropdownSelectView* keyDropView = nullptr;
};
