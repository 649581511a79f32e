#pragma once

#include <QWidget>

#include "app/ShellView.h"
#include "app/ToolsMenu.h"
#include "core/ui/PageView.h"

// Makes the page of a left-menu tab.
PageView* makePage(PageType itemType, QWidget* parent, ToolsMenu& tools);
