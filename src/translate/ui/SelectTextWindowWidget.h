#pragma once

#include <QLabel>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "translate/window/SelectTextWindowControl.h"

// The select-text translation window: a frameless panel beside the pointer that never takes the
// keyboard focus, so the user's application keeps it while the result is read. It closes with its
// close button, and on Escape or a click elsewhere when its controller watches the desktop.
// (Not SelectTextWindow: that is the device manager's interface to it, and both are linked into
// the program.)
class SelectTextWindowWidget final : public QWidget, public SelectTextWindowView {
 public:
  // Answers the save question; the default asks with a file dialog.
  using AskPath =
      std::function<std::optional<std::string>(QWidget* parent, const std::string& proposed)>;

  explicit SelectTextWindowWidget(QWidget* parent = nullptr);
  // Clicks go to control, which must outlive the window.
  void setControl(SelectTextWindowControl* control) { control_ = control; }
  void setAskPath(AskPath ask) { askPath_ = std::move(ask); }

  DesktopPoint pointer() const override;
  DesktopRect screenAreaAt(DesktopPoint point) const override;
  void showText(const std::string& text, Tone tone) override;
  void showAt(DesktopRect frame) override;
  DesktopRect frame() const override;
  void hideWindow() override { hide(); }
  void showNotice(const std::string& text) override;
  void askSavePath(const std::string& proposedName, PathChosen done) override;

  QLabel* notice() const { return notice_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QToolButton* makeButton(const char* name, const char* image, const QString& tip);

  SelectTextWindowControl* control_ = nullptr;
  QTextEdit* content_;
  QLabel* notice_;
  QPoint dragFrom_;
  AskPath askPath_;
};
