/*
 * Maps a left-menu tab to a newly made page widget, giving each page the shared configuration, the
 * notification centre and the main loop from the installed core services, or what it needs from
 * the page context. Pages that need the main loop fall back to a placeholder frame with their
 * heading and caption when no loop is installed, and a tab with no case yields nullptr for the
 * caller to handle.
 */
#include "app/ui/Pages.h"

#include "ai/ui/QvNavView.h"
#include "app/ShellView.h"
#include "app/ui/PageFrame.h"
#include "app/ui/QvUtilsView.h"
#include "capture/ui/QvCutView.h"
#include "control/ui/QvControlView.h"
#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "device/ui/QvDeviceView.h"
#include "session/ui/QvInputView.h"
#include "translate/ui/QvTraslationView.h"

PageView* makePage(PageType itemType, QWidget* parent, const PageContext& context) {
  switch (itemType) {
    case kPageTyping:
      // The installed centre is dereferenced without a check, so core services must be installed
      // before this tab is made.
      return new QvInputView(QvConfig::getInstance(), *core::CoreServices::current().center, parent,
                             context.dictationEngine);
    case kPageControl:
      return new QvControlView(QvConfig::getInstance(), parent);
    case kPageTranslation: {
      // One copy of the current services per case, so the loop check and the construction below
      // see the same pointers.
      const core::CoreServices services = core::CoreServices::current();
      // The page polls for devices on the main loop; without one installed it cannot.
      if (!services.mainLoop) return new PlaceholderPage("翻译", "语音翻译与划词翻译", parent);
      return new QvTraslationView(QvConfig::getInstance(), *services.center, *services.mainLoop,
                                  parent);
    }
    case kPageScreenshot: {
      const core::CoreServices services = core::CoreServices::current();
      if (!services.mainLoop) return new PlaceholderPage("截图", "截图、标注与文字识别", parent);
      return new QvCutView(*services.center, *services.mainLoop, parent);
    }
    case kPageAI: {
      const core::CoreServices services = core::CoreServices::current();
      if (!services.mainLoop)
        return new PlaceholderPage("Zentik", "把语音交给 Zentik 智能助手", parent);
      // The context's callback is handed to the page for its device-check button.
      return new QvNavView(*services.center, *services.mainLoop, context.navCheckAIdevice, parent);
    }
    case kPageTools:
      return new QvUtilsView(context.tools, parent);
    case kPageDevice: {
      const core::CoreServices services = core::CoreServices::current();
      if (!services.mainLoop)
        return new PlaceholderPage("设备", "已连接设备的电量、DPI 与固件版本", parent);
      return new QvDeviceView(QvConfig::getInstance(), *services.center, *services.mainLoop,
                              parent);
    }
    // Any other tab, including a PageType value with no case here, returns nullptr.
    default:
      return nullptr;
  }
}
