#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "capture/ToolStyle.h"

namespace capture {

// The size and colour choices of the current tool, beside the tool bar. Choices 0–2 are the
// sizes (words for the text tools, dots for the others), 3–8 the colours; the white-out brush
// has sizes only.
class ToolSettingView final : public QWidget {
 public:
  ToolSettingView(QWidget* parent, std::function<void(int choice)> settingChange);
  // Shows the tool's page with these choices checked.
  void setView(int tool, const PanelChecks& checks);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(int)> settingChange_;
  std::array<QWidget*, 9> buttons_{};
  int tool_ = -1;
};

}  // namespace capture
