#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "permissions/PremissionView.h"

// The permissions window: the illustration of the selected row on the left, the three rows on
// the right, each with "添加" while missing or the done mark once granted, and below them how to
// fix the selected row (a command the user can copy).
class PremissionWindow final : public PremissionView {
 public:
  explicit PremissionWindow(std::function<void(int tag)> buttonAction);
  ~PremissionWindow() override;

  void setRowState(int row, bool granted, const std::string& note) override;
  void selectRow(int row) override;
  void showFix(const std::string& text) override;
  void show() override;
  void hide() override;
  bool isShowing() const override { return window_ && window_->isVisible(); }

  QWidget* window() const { return window_; }

 private:
  struct Row {
    QWidget* frame = nullptr;
    QLabel* note = nullptr;
    QPushButton* add = nullptr;
    QLabel* done = nullptr;
  };
  QWidget* makeRow(int index, const QString& title, const QString& description);

  std::function<void(int)> buttonAction_;
  QPointer<QWidget> window_;
  QLabel* illustration_ = nullptr;
  QLabel* fix_ = nullptr;
  std::array<Row, 3> rows_;
};
