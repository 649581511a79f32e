#pragma once

#include <QWidget>
#include <functional>

namespace capture {

// The capture's tool bar, under the selection: seven tools, undo, then OCR, save, done and
// cancel. Reports the clicked button's tag.
class ToolView final : public QWidget {
 public:
  static constexpr int kWidth = 500;
  static constexpr int kHeight = 36;
  ToolView(QWidget* parent, std::function<void(int tag)> toolClick);
  // The tool shown pressed; none when no tool is chosen.
  void setCurrentTool(int tool);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(int)> toolClick_;
  int currentTool_ = -1;
};

}  // namespace capture
