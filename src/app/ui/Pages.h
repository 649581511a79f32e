#pragma once

#include <QWidget>

#include "app/ToolsMenu.h"
#include "core/ui/PageView.h"

// Makes the page of a left-menu tab.
PageView* makePage(int itemType, QWidget* parent, ToolsMenu& tools);
