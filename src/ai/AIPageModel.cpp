/*
 * Drives the AI page view from a list of device models. refreshData stores the list, keeps the
 * selection in range and redraws every tab; deviceClick moves the selection and redraws the same
 * way. Both then rewrite the hints and picture for the selected device. start arms a repeating
 * timer that posts "device_num_change", and cancelView, which the destructor also runs, stops it.
 * openAIWindow hands off to the controller's check, and checkAIDevice answers that check by
 * posting "ai_open_windows".
 */
#include "ai/AIPageModel.h"

#include "core/QvUtils.h"

namespace {

// Counts a model only when it is present and longer than the given length. showTabs asks for more
// than 1 character and setHints for more than 7, so a 2-character model such as "A5" gets a tab
// but leaves the hints as they were.
bool hasModel(const std::optional<std::string>& model, std::size_t longerThan) {
  return model && model->size() > longerThan;
}

}  // namespace

AIPageModel::AIPageModel(core::NotificationCenter& center, platform::Loop& loop, AIPageView& view,
                         std::function<void()> navCheckAIdevice)
    : center_(center), loop_(loop), view_(view), navCheckAIdevice_(std::move(navCheckAIdevice)) {}

std::array<std::string, 4> AIPageModel::initialHints() {
  const std::string line = "短按 '导航键' ，进入Tessaly导航";
  return {line, "·  " + line, "·  " + line, "·  " + line};
}

std::string AIPageModel::tabTitle(const std::string& model) {
  // A 64-point tab holds the model, not the brand.
  for (const std::string brand : {"Quorvel ", "Tessaly "}) {
    // The strict size test keeps a model that is only the brand unchanged. For example, "Tessaly
    // A5 AI" becomes "A5 AI", while "Tessaly " stays whole.
    if (model.size() > brand.size() && model.compare(0, brand.size(), brand) == 0) {
      return model.substr(brand.size());
    }
  }
  return model;
}

void AIPageModel::start() {
  view_.setHints(initialHints());
  // A second start while the timer is pending resets the hints but does not stack a second timer.
  if (deviceChange_.isPending()) return;
  // A plain pointer is enough: the page cancels the timer before it goes.
  deviceChange_ = loop_.repeat(kPollMs, [this] { center_.post("device_num_change"); });
}

void AIPageModel::cancelView() {
  deviceChange_.cancel();
}

void AIPageModel::refreshData(const std::vector<std::optional<std::string>>& models) {
  if (models.empty()) {
    deviceArr_.clear();
    resetTabs();
    view_.setNoDevice(true);
    return;
  }
  view_.setNoDevice(false);
  deviceArr_ = models;
  // A selection past the end of a shorter list falls back to the first device. For example,
  // select_ 3 with two models becomes 0.
  if (select_ >= static_cast<int64_t>(deviceArr_.size())) select_ = 0;
  resetTabs();
  showTabs();
  setHints(select_);
}

void AIPageModel::deviceClick(int tag) {
  // A click on the selected tab or on an index outside 0-7 changes nothing and triggers no redraw.
  if (tag < 0 || tag >= kMaxTabs || tag == select_) return;
  select_ = tag;
  resetTabs();
  showTabs();
  setHints(select_);
}

void AIPageModel::openAIWindow() {
  if (navCheckAIdevice_) navCheckAIdevice_();
}

void AIPageModel::checkAIDevice(bool /*hasAIDevice*/) {
  // The application opens whether or not an AI device is connected.
  center_.post("ai_open_windows");
  QvUtils::sendLog(1, QvUtils::getSystemTime(), "打开 Zentik");
}

void AIPageModel::resetTabs() {
  // Clearing all eight tabs first hides the tabs of devices that have left the list.
  for (int i = 0; i < kMaxTabs; ++i) view_.setTab(i, "", false, false);
}

void AIPageModel::showTabs() {
  // Devices past the eighth get no tab. A device without a usable model leaves its slot hidden but
  // keeps its index, so tab i always stands for deviceArr_[i].
  for (int i = 0; i < kMaxTabs && i < static_cast<int>(deviceArr_.size()); ++i) {
    const auto& model = deviceArr_[static_cast<std::size_t>(i)];
    if (!hasModel(model, 1)) continue;
    view_.setTab(i, tabTitle(*model), true, i == select_);
  }
}

void AIPageModel::setHints(int64_t index) {
  // An index beyond the tabs or the list leaves the current hints and picture untouched.
  if (index >= kMaxTabs || index >= static_cast<int64_t>(deviceArr_.size())) return;
  const auto& model = deviceArr_[static_cast<std::size_t>(index)];
  if (!hasModel(model, 7)) return;
  view_.setHints({"单击 'AI键' ，进入Zentik", "·  长按 'AI键' ，开启AI互动对话", "", ""});
  // Only this exact model string gets the picture; every other model clears it.
  view_.setPicture(*model == "Tessaly A5 AI" ? kPicture : "");
}
