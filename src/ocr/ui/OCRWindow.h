#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "ocr/OCRWindowController.h"

// The OCR window: the captured image on the left of a dark translucent window, a white panel on
// the right with the languages note, copy and save, select all and the line list (or, in its
// place, the hint line). Ctrl+A, Ctrl+C and Ctrl+S do what the select-all box and the buttons
// do. Closing only hides it.
class OCRWindow final : public QWidget, public OCRWindowView {
 public:
  // Answers the save question; the default asks with a file dialog.
  using AskPath =
      std::function<std::optional<std::string>(QWidget* parent, const std::string& proposed)>;

  explicit OCRWindow(QWidget* parent = nullptr);
  // Clicks go to control, which must outlive the window.
  void setControl(OCRWindowController* control) { control_ = control; }
  void setAskPath(AskPath ask) { askPath_ = std::move(ask); }

  std::optional<OcrSize> setImage(const std::string& png) override;
  OcrSize contentSize() const override;
  void placeImage(OcrFrame frame) override;
  void showHint(const std::string& text, Tone tone) override;
  void showRows(const std::vector<OcrRow>& rows) override;
  void setSelectAll(bool ticked) override;
  void setEngineNote(const std::string& text) override;
  void showWindow() override;
  void hideWindow() override { hide(); }
  void showAlert(const std::string& text) override;
  void askSavePath(const std::string& proposedName, PathChosen done) override;

  QListWidget* list() const { return list_; }
  QLabel* hint() const { return hint_; }
  QLabel* alert() const { return alert_; }
  QCheckBox* selectAll() const { return selectAll_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QToolButton* makeButton(const char* name, const char* image, const QString& tip);
  void layoutPanel();

  OCRWindowController* control_ = nullptr;
  QPixmap image_;
  QLabel* imageView_;
  QWidget* panel_;
  QLabel* note_;
  QLabel* engineNote_;
  QCheckBox* selectAll_;
  QListWidget* list_;
  QLabel* hint_;
  QLabel* alert_;
  AskPath askPath_;
};
