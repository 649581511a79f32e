/*
 * Runs one capture session on the main loop. startCapture checks availability, snapshots the
 * window list and opens one ScreenShotWindowControl with a canvas per screen; the controllers call
 * back into hover, finish and endCapture. endCapture hides every overlay and hands the controllers
 * to a posted task that destroys them later. finish turns the chosen tag into copy, save or OCR
 * once the session has ended, and alive_ lets a save answer arriving after the manager is gone do
 * nothing.
 */
#include "capture/ScreenShotManager.h"

#include "core/NotificationCenter.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "platform/Pasteboard.h"

namespace capture {

namespace {

constexpr int kLogSaved = 16;

}  // namespace

ScreenShotManager::ScreenShotManager(Services services) : services_(services) {}

ScreenShotManager::~ScreenShotManager() {
  *alive_ = false;
  for (auto& c : controllers_) c->hide();
}

void ScreenShotManager::sayOnce(const std::string& problem) {
  QvUtils::M_LOG("截图: " + problem);
  // Every problem is logged, but only the first in this manager's lifetime is shown as a toast.
  if (unavailableSaid_) return;
  unavailableSaid_ = true;
  QvUtils::sendToast("截图无法使用: " + problem);
}

void ScreenShotManager::startCapture() {
  if (isWorking_) {
    QvUtils::M_LOG("截图: a capture is already running");
    return;
  }
  QvUtils::M_LOG("截图开始");
  const std::string unavailable = services_.desktop.unavailableReason();
  if (!unavailable.empty()) {
    sayOnce(unavailable);
    return;
  }
  // Set before the overlays open, because a failure inside openOverlays ends through endCapture,
  // which does nothing unless isWorking_ is set.
  isWorking_ = true;
  arrayRect_ = services_.desktop.windows();
  if (!openOverlays()) return;
  // Highlights the window under the pointer at once instead of waiting for the first move.
  if (const std::optional<Point> pointer = services_.desktop.pointer()) hover(*pointer);
}

bool ScreenShotManager::openOverlays() {
  controllers_.clear();
  captureState_ = CaptureState::hovering;
  const std::vector<Rect> screens = services_.desktop.screens();
  std::size_t black = 0;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    auto controller =
        std::make_unique<ScreenShotWindowControl>(*this, services_.config, screens[i]);
    std::string problem;
    std::unique_ptr<CaptureCanvas> canvas = services_.desktop.openCanvas(i, *controller, &problem);
    if (!canvas) {
      QvUtils::M_LOG("截图: screen " + std::to_string(i) + ": " + problem);
      QvUtils::sendToast("无法截取屏幕: " + problem);
      // Any one screen failing ends the whole session; canvases already opened go with their
      // controllers.
      endCapture(std::nullopt);
      return false;
    }
    black += canvas->pictureIsBlack() ? 1 : 0;
    controller->attach(std::move(canvas));
    controllers_.push_back(std::move(controller));
  }
  // One black screen may be an empty desktop; all of them black is a refused grab, and
  // annotating it would only mislead.
  if (black == controllers_.size()) {
    const std::string problem =
        "the screen pictures came back black (the display server refused them)";
    QvUtils::M_LOG("截图: " + problem);
    QvUtils::sendToast("无法截取屏幕: " + problem);
    endCapture(std::nullopt);
    return false;
  }
  return true;
}

void ScreenShotManager::endCapture(const std::optional<std::vector<uint8_t>>& image) {
  if (!isWorking_) return;
  isWorking_ = false;
  for (auto& c : controllers_) c->hide();
  // The caller may be one of the controllers: they go once it has returned.
  auto retired = std::make_shared<std::vector<std::unique_ptr<ScreenShotWindowControl>>>(
      std::move(controllers_));
  // A moved-from vector is left in an unspecified state, so it is emptied explicitly.
  controllers_.clear();
  services_.mainLoop.post([retired] { retired->clear(); });
  QvUtils::M_LOG(image ? "截图结束" : "截图取消");
}

void ScreenShotManager::back() {
  if (!isWorking_) return;
  for (auto& c : controllers_) c->backOne();
}

void ScreenShotManager::hover(Point p) {
  for (auto& c : controllers_) c->hoverAt(p, arrayRect_);
}

void ScreenShotManager::finish(int tag, ScreenShotWindowControl& screen) {
  if (!isWorking_) return;
  if (tag == 1) {
    endCapture(std::nullopt);
    return;
  }
  // Rendered before endCapture, while this screen's canvas is still attached. The controllers are
  // only destroyed by the posted task, so screen stays valid for the whole call.
  const std::optional<std::vector<uint8_t>> png = screen.finishImage();
  if (!png) QvUtils::M_LOG("截图: the selection could not be encoded as PNG");
  endCapture(png);
  if (!png) return;
  switch (tag) {
    case 0:
      services_.pasteboard.setPng(*png);
      break;
    case 2:
      save(*png);
      break;
    case 3:
      services_.center.post("ocr_traslate", *png);
      break;
    default:
      break;
  }
}

void ScreenShotManager::save(const std::vector<uint8_t>& png) {
  std::weak_ptr<bool> alive = alive_;
  services_.saveChooser.choose(
      QvUtils::createFileName() + ".png", [this, alive, png](std::optional<std::string> path) {
        // The weak pointer expires once the manager and its alive_ are destroyed, so the captured
        // this is only used while the manager exists. A cancelled dialog (no path) does nothing.
        if (alive.expired() || !path) return;
        const std::string bytes(png.begin(), png.end());
        if (QvConfig::writeAtomically(*path, bytes, true)) {
          QvUtils::M_LOG("保存图片 成功: " + *path);
          QvUtils::sendLog(kLogSaved, QvUtils::getSystemTime(), "保存图片 成功");
          return;
        }
        // The picture is not lost: it waits on the clipboard.
        services_.pasteboard.setPng(png);
        QvUtils::M_LOG("保存图片 失败: " + *path);
        QvUtils::sendLog(kLogSaved, QvUtils::getSystemTime(), "保存图片 失败: " + *path);
        QvUtils::sendToast("图片无法保存到 " + *path + "，已复制到剪贴板");
      });
}

}  // namespace capture
