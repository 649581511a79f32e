#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"
#include "update/InstallerCheck.h"
#include "update/UpdateOffer.h"
#include "update/VersionUpdateView.h"

// The update check: at start, asks the software site (HTTPS only) for "/latest.json"; when it
// announces a version newer than this one, the prompt offers it. "立即更新" downloads the
// Debian package into the Downloads folder, accepts it only with status 200 and the announced
// size and SHA-256, hands it to the desktop's package installer (xdg-open) and only then quits.
//
// What runs where: requests and their answers on the main loop; the package check on a
// background queue of its own, its verdict posted back to the main loop.
class QvVersionUpdateWindowController {
 public:
  struct Services {
    platform::Loop& mainLoop;
    platform::QueueFactory& queues;
    platform::HttpClient& http;
    platform::Workspace& workspace;
    InstallerCheck& installers;
  };
  struct Settings {
    ServiceEndpoint site;         // the software site
    std::string localVersion;     // this program's version
    std::string downloadsFolder;  // where the package goes
    std::string architecture;     // Debian's name: "amd64"
  };
  // appExit quits the program; checkEnabled reads the settings switch at each check.
  QvVersionUpdateWindowController(Services services, Settings settings,
                                  std::function<bool()> checkEnabled,
                                  std::function<void()> appExit);
  ~QvVersionUpdateWindowController();
  QvVersionUpdateWindowController(const QvVersionUpdateWindowController&) = delete;
  QvVersionUpdateWindowController& operator=(const QvVersionUpdateWindowController&) = delete;

  void setView(VersionUpdateView* view) { view_ = view; }

  void checkVersionUpdate();
  // Tag 1: download the offered version; any tag hides the prompt.
  void mBtnClickAction(int tag);
  void download(const UpdateOffer& offer);

  const std::optional<UpdateOffer>& offer() const { return offer_; }
  bool downloading() const { return downloading_; }
  // The package's file name for a version: "tessaly_2.10.0_amd64.deb".
  std::string packageName(const VersionNumber& version) const;

 private:
  void checkAnswered(const platform::HttpResponse& response);
  void downloaded(const UpdateOffer& offer, const std::string& path,
                  const platform::HttpResponse& response);
  void verified(const std::string& path, const std::string& problem);
  void downloadFailed(const std::string& why);

  Services services_;
  Settings settings_;
  std::function<bool()> checkEnabled_;
  std::function<void()> appExit_;
  VersionUpdateView* view_ = nullptr;
  std::optional<UpdateOffer> offer_;
  bool downloading_ = false;
  platform::HttpRequestHandle request_;
  std::shared_ptr<platform::Loop> checkQueue_;
  platform::LifetimeToken alive_;
};
