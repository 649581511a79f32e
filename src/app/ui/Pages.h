#pragma once

#include <QWidget>
#include <string>

#include "app/ShellView.h"
#include "app/ToolsMenu.h"
#include "core/ui/PageView.h"

// What the pages are made with; each page takes what it needs.
struct PageContext {
  ToolsMenu& tools;
  std::string dictationEngine;  // the engine in use, named on the typing page
};

// Makes the page of a left-menu tab.
PageView* makePage(PageType itemType, QWidget* parent, const PageContext& context);
