#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ai/ZentikInstallerView.h"
#include "ai/ZentikRelease.h"
#include "core/NotificationCenter.h"
#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"

// Fetches the AI application when it is not installed: looks up the current release on the
// software site, offers it, downloads it into the user's download folder, checks its status,
// size and SHA-256, and shows the file in the file manager (it is never run from here).
//
// What runs where: everything on the main loop except the check of the downloaded file (size,
// digest, rename), which runs on a background queue of its own.
class ZentikInstaller {
 public:
  static constexpr const char* kVersionPath = "/software_linux/latest-linux.yml";
  static constexpr const char* kDownloadPath = "/software_linux/";

  struct Services {
    platform::Loop& mainLoop;
    platform::QueueFactory& queues;
    core::NotificationCenter& center;
    platform::HttpClient& http;
    platform::Workspace& workspace;
    ServiceEndpoint softwareSite;
    // The folder downloads go to; nothing when the user has no home.
    std::function<std::optional<std::string>()> downloadFolder;
    // Selects the "Zentik" page once the user confirms (may be empty).
    std::function<void()> selectPage;
  };

  ZentikInstaller(Services services, ZentikInstallerView& view);
  ~ZentikInstaller();
  ZentikInstaller(const ZentikInstaller&) = delete;
  ZentikInstaller& operator=(const ZentikInstaller&) = delete;

  // GET the version file; a usable answer posts "ai_app_search_version" with the version.
  void searchAIVersion();
  // The controller's handling of "ai_app_search_version".
  void offerDownload(const std::optional<std::string>& version);
  void downloadZentik();

  // Download percentage 0-100, or -1 when no download runs.
  int64_t progress() const { return progress_; }
  const std::optional<ZentikRelease>& release() const { return release_; }

 private:
  void dealAIVersionReturn(const platform::HttpResponse& response);
  void onProgress(uint64_t received, uint64_t total);
  void onDownloaded(const platform::HttpResponse& response, const std::string& partPath,
                    const std::string& folder);
  void onChecked(bool ok, const std::string& path, const std::string& why);
  void finish();

  Services services_;
  ZentikInstallerView& view_;
  std::optional<ZentikRelease> release_;
  int64_t progress_ = -1;
  platform::HttpRequestHandle lookup_;
  platform::HttpRequestHandle download_;
  std::shared_ptr<platform::Loop> checkQueue_;
  platform::LifetimeToken alive_;
};
