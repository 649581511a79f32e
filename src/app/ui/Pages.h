#pragma once

#include <QWidget>

#include "app/ToolsMenu.h"
#include "app/ui/PageView.h"

// Makes the page of a left-menu tab.
PageView* makePage(int itemType, QWidget* parent, ToolsMenu& tools);
