#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/AIPageView.h"
#include "core/NotificationCenter.h"
#include "platform/Loop.h"

// The AI page: a tab per connected device with a model, the selected device's key hints and
// picture, the "前往 Zentik" button, and a device-list request every 300 s while the page exists.
class AIPageModel {
 public:
  static constexpr int kMaxTabs = 8;
  static constexpr int64_t kPollMs = 300000;
  static constexpr const char* kPicture = "tessaly_a5ai_nav_icon";

  // navCheckAIdevice: the controller's check, which answers with checkAIDevice.
  AIPageModel(core::NotificationCenter& center, platform::Loop& loop, AIPageView& view,
              std::function<void()> navCheckAIdevice);
  ~AIPageModel() { cancelView(); }

  // Shows the initial hints and asks for the device list now and every 300 s.
  void start();
  void cancelView();
  // The models of the connected devices, in the manager's order (absent: not announced).
  void refreshData(const std::vector<std::optional<std::string>>& models);
  void deviceClick(int tag);
  // The "前往 Zentik" button.
  void openAIWindow();
  void checkAIDevice(bool hasAIDevice);

  int64_t select() const { return select_; }
  // The tab title of a model: the brand word dropped ("Quorvel C4 AI" → "C4 AI").
  static std::string tabTitle(const std::string& model);
  static std::array<std::string, 4> initialHints();

 private:
  void resetTabs();
  void showTabs();
  void setHints(int64_t index);

  core::NotificationCenter& center_;
  platform::Loop& loop_;
  AIPageView& view_;
  std::function<void()> navCheckAIdevice_;
  std::vector<std::optional<std::string>> deviceArr_;
  int64_t select_ = 0;
  platform::TimerHandle deviceChange_;
};
