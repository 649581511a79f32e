/*
 * Runs the AI application download as a chain of callbacks. The lookup response goes to
 * dealAIVersionReturn, which stores the release and posts its version. offerDownload then asks the
 * view, and the view's confirm starts downloadZentik. Progress reports feed onProgress, and
 * onDownloaded passes the file to a serial check queue whose result reaches onChecked. progress_
 * is -1 when idle and 0-100 while a download runs, and it guards against a second start. Each
 * callback holds a watch on alive_, so one arriving after destruction does nothing.
 */
#include "ai/ZentikInstaller.h"

#include <filesystem>
#include <system_error>

#include "ai/FileDigest.h"
#include "core/FormEncoding.h"
#include "core/QvUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLookupFailed = "获取Zentik安装包信息失败";
constexpr const char* kDownloadFailed = "Zentik 下载出错";

void log(int64_t type, const std::string& text) {
  QvUtils::sendLog(type, QvUtils::getSystemTime(), text);
}

// "name.ext", "name (2).ext", ...: a file of the user's is never replaced.
std::string freePath(const std::string& folder, const std::string& fileName) {
  const fs::path base(fileName);
  const std::string stem = base.stem().string();
  const std::string extension = base.extension().string();
  std::error_code error;
  fs::path candidate = fs::path(folder) / fileName;
  // Counts up from 2, so a taken "zentik.deb" becomes "zentik (2).deb". The search stops after n
  // reaches 1000 or when exists reports an error, and it returns the last candidate in either
  // case.
  for (int n = 2; fs::exists(candidate, error) && n < 1000; ++n) {
    std::string name = stem;
    name += " (" + std::to_string(n) + ")";
    name += extension;
    candidate = fs::path(folder) / name;
  }
  return candidate.string();
}

struct CheckResult {
  bool ok = false;
  std::string path;
  std::string why;
};

// Runs on the check queue. The size is compared before the digest, so a file of the wrong size is
// never hashed. Only a file that passes both checks is renamed, to a name that is free.
CheckResult checkDownload(const std::string& partPath, const std::string& folder,
                          const ZentikRelease& release) {
  CheckResult result;
  std::error_code error;
  const auto size = fs::file_size(partPath, error);
  if (error) {
    result.why = "downloaded file missing";
  } else if (size != release.size) {
    result.why = "size " + std::to_string(size) + " instead of " + std::to_string(release.size);
  } else if (sha256OfFile(partPath) != release.sha256) {
    result.why = "checksum does not match";
  } else {
    result.path = freePath(folder, release.fileName);
    fs::rename(partPath, result.path, error);
    result.ok = !error;
    if (error) result.why = "cannot rename: " + error.message();
  }
  // The part file is removed on every failure, including a failed rename.
  if (!result.ok) fs::remove(partPath, error);
  return result;
}

}  // namespace

ZentikInstaller::ZentikInstaller(Services services, ZentikInstallerView& view)
    : services_(std::move(services)), view_(view) {}

ZentikInstaller::~ZentikInstaller() {
  // The token ends first, so callbacks already queued on the main loop find their watches expired.
  // Only then are the requests cancelled and the check queue released.
  alive_.end();
  lookup_.cancel();
  download_.cancel();
  checkQueue_.reset();  // joins a check in progress
}

void ZentikInstaller::searchAIVersion() {
  platform::HttpRequest request;
  request.url = services_.softwareSite.url(kVersionPath);
  request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
  request.connectTimeoutMs = 10000;
  request.idleTimeoutMs = 10000;
  request.maxResponseBytes = ZentikRelease::kMaxFileBytes;
  // Cancelling the earlier lookup means only the newest answer is handled.
  lookup_.cancel();
  platform::LifetimeToken::Watch alive = alive_.watch();
  lookup_ = services_.http.send(std::move(request), services_.mainLoop,
                                [this, alive](const platform::HttpResponse& response) {
                                  if (!alive.expired()) dealAIVersionReturn(response);
                                });
}

void ZentikInstaller::dealAIVersionReturn(const platform::HttpResponse& response) {
  if (!response.ok()) {
    QvUtils::M_LOG("Zentik version look-up failed: " +
                   (response.errorText.empty() ? "HTTP " + std::to_string(response.status)
                                               : response.errorText));
    QvUtils::sendToast(kLookupFailed);
    return;
  }
  std::string problem;
  auto release = ZentikRelease::parse(response.body, &problem);
  if (!release) {
    log(0, "Zentik 版本信息无法使用: " + problem);
    QvUtils::sendToast(kLookupFailed);
    return;
  }
  release_ = std::move(release);
  services_.center.post("ai_app_search_version", release_->version);
}

void ZentikInstaller::offerDownload(const std::optional<std::string>& version) {
  // A progress_ other than -1 means a download is already running.
  if (progress_ != -1) {
    QvUtils::sendToast("正在下载，请勿重复点击！");
    return;
  }
  // The announced version must match the stored release. If a newer lookup has replaced release_
  // in the meantime, an offer for the old version is refused.
  if (!version || !release_ || release_->version != *version) {
    QvUtils::sendToast(kLookupFailed);
    return;
  }
  // Without a folder the refusal is only logged; the user sees no toast.
  const auto folder = services_.downloadFolder ? services_.downloadFolder() : std::nullopt;
  if (!folder) {
    log(0, "没有下载文件夹，无法下载 Zentik");
    return;
  }
  platform::LifetimeToken::Watch alive = alive_.watch();
  // The view may keep confirm after the installer is gone, so confirm checks the watch before
  // touching members.
  view_.offer(release_->version, release_->fileName, *folder, [this, alive] {
    if (alive.expired()) return;
    if (services_.selectPage) services_.selectPage();
    downloadZentik();
  });
}

void ZentikInstaller::downloadZentik() {
  // The offer may have been confirmed twice, or a download started meanwhile.
  if (progress_ != -1) {
    QvUtils::sendToast("正在下载，请勿重复点击！");
    return;
  }
  const auto folder = services_.downloadFolder ? services_.downloadFolder() : std::nullopt;
  if (!release_ || !folder) return;
  std::error_code error;
  fs::create_directories(*folder, error);
  // The download goes into a hidden ".<name>.download" file in the target folder. A partial file
  // therefore never carries the final name, and the later rename stays within one folder.
  const std::string partPath =
      (fs::path(*folder) / ("." + release_->fileName + ".download")).string();
  platform::HttpRequest request;
  request.url =
      services_.softwareSite.url(kDownloadPath + FormEncoding::percentEncode(release_->fileName));
  // The response cap is the release's size, the same size that checkDownload later demands.
  request.maxResponseBytes = release_->size;
  request.idleTimeoutMs = 30000;
  QvUtils::M_LOG(request.url);
  // Setting progress_ to 0 before the request starts makes any further confirm or offer refuse
  // from here on.
  progress_ = 0;
  view_.show();
  log(1, "Zentik软件下载进度完成： 0％");
  platform::LifetimeToken::Watch alive = alive_.watch();
  download_ = services_.http.download(
      std::move(request), partPath, services_.mainLoop,
      [this, alive](uint64_t received, uint64_t total) {
        if (!alive.expired()) onProgress(received, total);
      },
      [this, alive, partPath, folder = *folder](const platform::HttpResponse& response) {
        if (!alive.expired()) onDownloaded(response, partPath, folder);
      });
}

void ZentikInstaller::onProgress(uint64_t received, uint64_t total) {
  if (progress_ == -1) return;
  // The announced length when there is one, else the version file's size; never zero.
  const uint64_t expected = total != 0 ? total : (release_ ? release_->size : 0);
  if (expected == 0) return;
  // Integer division rounds down, so 119 of 120 MB shows 99. Anything at or past the expected size
  // shows 100.
  const auto percent = static_cast<int64_t>(received >= expected ? 100 : received * 100 / expected);
  if (percent == progress_) return;
  progress_ = percent;
  view_.download(percent);
  // Logs only when the percentage lands exactly on 25, 50, 75 or 100. 0 is never logged here,
  // because progress_ already starts at 0.
  if (percent % 25 == 0) {
    log(1, "Zentik软件下载进度完成： " + std::to_string(percent) + "％");
    QvUtils::M_LOG(std::to_string(percent));
  }
}

void ZentikInstaller::onDownloaded(const platform::HttpResponse& response,
                                   const std::string& partPath, const std::string& folder) {
  // The request has finished, so its handle is dropped before any outcome is handled.
  download_ = {};
  // Only a whole answer counts: a 206 or 204 would be a piece or nothing.
  if (response.error != platform::HttpError::None || response.status != 200 || !release_) {
    std::error_code error;
    fs::remove(partPath, error);
    const std::string why =
        response.errorText.empty() ? "HTTP " + std::to_string(response.status) : response.errorText;
    QvUtils::M_LOG("Zentik download refused: " + why);
    log(0, "Zentik 下载失败: " + why);
    finish();
    QvUtils::sendToast(kDownloadFailed);
    return;
  }
  // The queue is created on the first completed download and reused for later ones.
  if (!checkQueue_) checkQueue_ = services_.queues.makeSerialQueue("com.tessaly.zentik_check");
  platform::LifetimeToken::Watch alive = alive_.watch();
  // The release is copied into the task, so the background check never reads release_, which the
  // main loop may replace.
  checkQueue_->post([this, alive, partPath, folder, release = *release_] {
    const CheckResult result = checkDownload(partPath, folder, release);
    // The result goes back to the main loop, and alive is checked there, where the installer's
    // state lives.
    services_.mainLoop.post([this, alive, result] {
      if (!alive.expired()) onChecked(result.ok, result.path, result.why);
    });
  });
}

void ZentikInstaller::onChecked(bool ok, const std::string& path, const std::string& why) {
  // finish runs first, so progress_ returns to -1 and the window hides whatever the outcome.
  finish();
  if (!ok) {
    QvUtils::M_LOG("Zentik download refused: " + why);
    log(0, "Zentik 安装包校验失败: " + why);
    QvUtils::sendToast("Zentik 安装包校验失败，已删除");
    return;
  }
  QvUtils::M_LOG("Zentik downloaded: " + path);
  log(1, "Zentik 下载完成: " + path);
  // A failed reveal is only logged; the downloaded file stays in place.
  if (!services_.workspace.revealFile(path)) log(0, "无法在文件管理器中显示 " + path);
}

void ZentikInstaller::finish() {
  progress_ = -1;
  view_.hidden();
}
