#pragma once

#include <QTreeWidget>
#include <QWidget>

#include "core/LogWindowController.h"

// The activity-log window: a header with the caption and the about button over a one-column
// list of the controller's records.
class LogWindow final : public QWidget, public LogWindowView {
 public:
  explicit LogWindow(LogWindowController& controller, QWidget* parent = nullptr);

  void reload() override;
  void bringToFront() override;

  QTreeWidget* list() const { return list_; }

 private:
  QTreeWidgetItem* itemFor(const LogInfo& record) const;

  LogWindowController& controller_;
  QTreeWidget* list_;
};
