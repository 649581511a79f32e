#pragma once

#include "app/ToolsMenu.h"
#include "app/ui/PageFrame.h"

// The tools page: the log, the permissions and contact.
class QvUtilsView final : public PageFrame {
 public:
  QvUtilsView(ToolsMenu& menu, QWidget* parent = nullptr);
};
