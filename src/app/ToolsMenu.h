/*
 * Holds what the tools-page items act on: the notification center by reference, which must outlive
 * the menu, a workspace pointer that may be null, and the site URL.
 */
#pragma once

#include <string>

#include "core/NotificationCenter.h"
#include "platform/Workspace.h"

// The items of the tools page, by their tags.
class ToolsMenu {
 public:
  enum Tag : int { kLogs = 0, kPermissions = 1, kContact = 3 };

  ToolsMenu(core::NotificationCenter& center, platform::Workspace* workspace,
            std::string websiteUrl)
      : center_(center), workspace_(workspace), websiteUrl_(std::move(websiteUrl)) {}

  void itemClicked(int tag);

 private:
  core::NotificationCenter& center_;
  platform::Workspace* workspace_;
  std::string websiteUrl_;
};
