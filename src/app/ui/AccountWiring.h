#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/AppPorts.h"
#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "core/ServiceEndpoints.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"

// Builds the update check with its prompt and the about box (and, later, the account and the
// permissions window) for the program, from the services main() has made.
class AccountWiring {
 public:
  struct Services {
    platform::Loop& mainLoop;
    platform::QueueFactory& queues;
    platform::Workspace& workspace;
    QvConfig& config;
    const ServiceEndpoints& endpoints;
    std::function<QWidget*()> mainWindow;
    std::function<void()> appExit;
    std::string version;
    std::string websiteUrl;  // the maker's web site: the software site when none is configured
  };
  explicit AccountWiring(Services services);
  ~AccountWiring();
  AccountWiring(const AccountWiring&) = delete;
  AccountWiring& operator=(const AccountWiring&) = delete;

  // The application controller's update window and about box.
  std::unique_ptr<VersionUpdatePort> makeVersionUpdateWindow();
  // The permissions window and the start-up check.
  std::unique_ptr<PermissionsPort> makePermissionsWindow();
  // The account: the user tab in the main window's corner, the login and log-out windows.
  void installAccount(QWidget* mainWindow, core::NotificationCenter& center);

 private:
  class Account;
  Services services_;
  std::unique_ptr<Account> account_;
};
