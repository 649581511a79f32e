#pragma once

#include <QWidget>
#include <string>

#include "app/ShellView.h"
#include "app/ToolsMenu.h"
#include "core/ui/PageView.h"

// Makes the page of a left-menu tab. `dictationEngine` names the engine in use on the typing
// page.
PageView* makePage(PageType itemType, QWidget* parent, ToolsMenu& tools,
                   const std::string& dictationEngine = {});
