/*
 * Maps a clicked tools-page tag to its action: two tags post notifications, the contact tag opens
 * the web site and logs on failure.
 */
#include "app/ToolsMenu.h"

#include "core/QvUtils.h"

void ToolsMenu::itemClicked(int tag) {
  switch (tag) {
    case kLogs:
      center_.post("show_logs_view");
      break;
    case kPermissions:
      center_.post("show_premission");
      break;
    case kContact:
      // A null workspace and a failed open take the same path: nothing opens and the URL is
      // logged.
      if (!workspace_ || !workspace_->openURL(websiteUrl_)) {
        QvUtils::M_LOG("无法打开网页: " + websiteUrl_);
      }
      break;
    default:
      break;
  }
}
