/*
 * Updates are checked for and installed in stages. checkVersionUpdate fetches a small JSON
 * announcement over https. checkAnswered parses it and offers the version only if it is newer than
 * the local one. mBtnClickAction starts the download on tag 1, downloaded sends the file to a
 * serial queue for the size and SHA-256 check, and verified opens the package and exits the
 * application. Only one request handle, request_, is held, and each send or download replaces it.
 * Work that crosses queues carries a watch of alive_, so it is dropped once the controller is
 * gone.
 */
#include "update/QvVersionUpdateWindowController.h"

#include <utility>

#include "core/QvUtils.h"

namespace {

// Connect and idle limit for the announcement, and the connect limit for the download.
constexpr int64_t kTimeoutMs = 10000;
// The download may stay silent longer than the announcement before it times out.
constexpr int64_t kDownloadIdleMs = 30000;
constexpr std::size_t kMaxAnnouncementBytes = 64 * 1024;
constexpr const char* kDownloadFailed = "更新文件下载出错";

}  // namespace

QvVersionUpdateWindowController::QvVersionUpdateWindowController(Services services,
                                                                 Settings settings,
                                                                 std::function<bool()> checkEnabled,
                                                                 std::function<void()> appExit)
    : services_(services),
      settings_(std::move(settings)),
      checkEnabled_(std::move(checkEnabled)),
      appExit_(std::move(appExit)) {}

QvVersionUpdateWindowController::~QvVersionUpdateWindowController() {
  // The token is ended first so callbacks already posted see it expired, then the pending request
  // is cancelled.
  alive_.end();
  request_.cancel();
}

std::string QvVersionUpdateWindowController::packageName(const VersionNumber& version) const {
  // For example, version text "2.1.0" and architecture "amd64" give a name ending
  // "_2.1.0_amd64.deb".
  return "tessaly_" + version.text() + "_" + settings_.architecture + ".deb";
}

void QvVersionUpdateWindowController::checkVersionUpdate() {
  // An empty checkEnabled function counts as enabled.
  if (checkEnabled_ && !checkEnabled_()) {
    QvUtils::M_LOG("update check: switched off in the settings");
    return;
  }
  // The answer decides what gets installed: it must come over a verified connection.
  if (settings_.site.scheme != "https" || !settings_.site.isSet()) {
    QvUtils::M_LOG("update check: the software site must be an https address, not \"" +
                   settings_.site.scheme + "://" + settings_.site.host + "\"");
    return;
  }
  platform::HttpRequest request;
  request.url = settings_.site.url("/latest.json");
  request.headers = {{"Accept", "application/json"}};
  request.connectTimeoutMs = kTimeoutMs;
  request.idleTimeoutMs = kTimeoutMs;
  request.maxResponseBytes = kMaxAnnouncementBytes;
  // No redirects are followed, so the answer comes only from the configured site.
  request.maxRedirects = 0;
  request_ = services_.http.send(
      std::move(request), services_.mainLoop,
      [this](const platform::HttpResponse& response) { checkAnswered(response); });
}

void QvVersionUpdateWindowController::checkAnswered(const platform::HttpResponse& response) {
  if (!response.ok()) {
    // Prefers the transport error text; otherwise logs the HTTP status.
    QvUtils::M_LOG("update check failed: " + (response.error != platform::HttpError::None
                                                  ? response.errorText
                                                  : "status " + std::to_string(response.status)));
    return;
  }
  std::string why;
  std::optional<UpdateOffer> offer = UpdateOffer::parse(response.body, &why);
  if (!offer) {
    QvUtils::M_LOG("update check: unusable answer: " + why);
    return;
  }
  QvUtils::M_LOG(offer->version.text());
  const std::optional<VersionNumber> local = VersionNumber::parse(settings_.localVersion);
  // A local version that does not parse also leads to no offer.
  if (!local || !offer->version.newerThan(*local)) {
    QvUtils::M_LOG("不更新");
    return;
  }
  QvUtils::M_LOG("更新");
  // Kept so a later click can download it.
  offer_ = std::move(offer);
  if (view_) view_->showVersionUpdate("发现新版本 v" + offer_->version.text());
}

void QvVersionUpdateWindowController::mBtnClickAction(int tag) {
  if (view_) view_->hide();
  // Any button hides the prompt; only tag 1 downloads, and only when an offer was stored.
  if (tag == 1 && offer_) download(*offer_);
}

void QvVersionUpdateWindowController::download(const UpdateOffer& offer) {
  // A second click during a download or check does nothing.
  if (downloading_) return;
  downloading_ = true;
  const std::string name = packageName(offer.version);
  const std::string path = settings_.downloadsFolder + "/" + name;
  platform::HttpRequest request;
  request.url = settings_.site.url("/software_linux/" + name);
  request.connectTimeoutMs = kTimeoutMs;
  request.idleTimeoutMs = kDownloadIdleMs;
  // The announced size is the response limit for the package.
  request.maxResponseBytes = offer.size;
  request.maxRedirects = 0;
  QvUtils::M_LOG("update download: " + request.url);
  request_ = services_.http.download(std::move(request), path, services_.mainLoop, nullptr,
                                     [this, offer, path](const platform::HttpResponse& response) {
                                       downloaded(offer, path, response);
                                     });
}

void QvVersionUpdateWindowController::downloaded(const UpdateOffer& offer, const std::string& path,
                                                 const platform::HttpResponse& response) {
  // After a transport error the file is not discarded here.
  if (response.error != platform::HttpError::None) {
    downloadFailed(response.errorText);
    return;
  }
  if (response.status != 200) {
    // Another 2xx still left a file behind: it is not the announced package.
    if (response.ok()) services_.installers.discard(path);
    downloadFailed("status " + std::to_string(response.status));
    return;
  }
  // The check queue is created on the first finished download and reused afterwards.
  if (!checkQueue_) checkQueue_ = services_.queues.makeSerialQueue("com.tessaly.update_check");
  // The watch is copied into both hops; the check itself still runs if the controller goes away,
  // but verified is then never called.
  platform::LifetimeToken::Watch alive = alive_.watch();
  // The queue task uses these references directly and touches this only after the alive check on
  // the main loop.
  InstallerCheck& installers = services_.installers;
  platform::Loop& mainLoop = services_.mainLoop;
  checkQueue_->post([this, alive, &installers, &mainLoop, offer, path] {
    std::string problem = installers.verify(path, offer.size, offer.sha256);
    // A file that fails the check is removed on the queue, before the main loop hears of it.
    if (!problem.empty()) installers.discard(path);
    mainLoop.post([this, alive, path, problem] {
      if (!alive.expired()) verified(path, problem);
    });
  });
}

void QvVersionUpdateWindowController::verified(const std::string& path,
                                               const std::string& problem) {
  if (!problem.empty()) {
    downloadFailed(problem);
    return;
  }
  // Cleared before opening the package, so a failed open still allows another download.
  downloading_ = false;
  QvUtils::sendLog(0, QvUtils::getSystemTime(), "更新文件下载完成");
  // The local package path goes to the workspace; if nothing opens it, the user is shown the path
  // to install by hand.
  if (!services_.workspace.openURL(path)) {
    QvUtils::M_LOG("update: no program could open " + path);
    QvUtils::sendToast("无法打开安装包，请手动安装：" + path);
    return;
  }
  // The application exits only after the package was opened.
  if (appExit_) appExit_();
}

void QvVersionUpdateWindowController::downloadFailed(const std::string& why) {
  // Every failure clears the flag, so a later tag-1 click can start a new download.
  downloading_ = false;
  QvUtils::M_LOG("update download refused: " + why);
  QvUtils::sendToast(kDownloadFailed);
}
