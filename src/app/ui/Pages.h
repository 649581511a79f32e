#pragma once

#include <QWidget>
#include <string>

#include "app/ToolsMenu.h"
#include "core/ui/PageView.h"

// Makes the page of a left-menu tab. `dictationEngine` names the engine in use on the typing
// page.
PageView* makePage(int itemType, QWidget* parent, ToolsMenu& tools,
                   const std::string& dictationEngine = {});
