#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The download offer and the progress window ("Zentik 下载"), as the installer drives them.
// Main loop only.
class ZentikInstallerView {
 public:
  virtual ~ZentikInstallerView() = default;
  // Asks whether to download the release into the folder; confirm runs on "立即下载". A later
  // offer replaces an open one.
  virtual void offer(const std::string& version, const std::string& fileName,
                     const std::string& folder, std::function<void()> confirm) = 0;
  // The progress window, centred over the main window.
  virtual void show() = 0;
  // "Zentik 下载完成: N％"; at 100 the window hides.
  virtual void download(int64_t percent) = 0;
  virtual void hidden() = 0;
};
