#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "app/ShellView.h"
#include "app/ToolsMenu.h"
#include "core/ui/PageView.h"

// What the pages are made with; each page takes what it needs.
struct PageContext {
  ToolsMenu& tools;
  std::string dictationEngine;             // the engine in use, named on the typing page
  std::function<void()> navCheckAIdevice;  // the AI page's button asks the controller
};

// Makes the page of a left-menu tab.
PageView* makePage(PageType itemType, QWidget* parent, const PageContext& context);
