/*
 * Drives the application's life: at launch it builds the shell, resets a few config entries,
 * creates each long-lived window and service through the factory, subscribes to every notification
 * and installs the key monitors. Notifications then reach notificationHandler, which forwards each
 * to the matching collaborator and skips any the factory returned as null. Tab clicks swap the
 * page in the right view, tracked by itemType_. Work posted to the main loop checks a lifetime
 * watch first, so a task that runs after destruction does nothing. shutDown tears down at most
 * once, whether reached by quitting or by the platform's terminate call.
 */
#include "app/AppDelegate.h"

#include <array>

#include "core/LogInfo.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"

namespace {

// One left-menu entry: the title the view reports on a click and the page type it selects.
struct Tab {
  const char* title;
  PageType type;
};

// Searched in order by pageTypeForTitle and walked whole by ItemClick to set every tab's check
// mark; a title not listed here selects no page.
constexpr std::array<Tab, 7> kTabs = {{{"打字", kPageTyping},
                                       {"控制", kPageControl},
                                       {"翻译", kPageTranslation},
                                       {"截图", kPageScreenshot},
                                       {"Zentik", kPageAI},
                                       {"工具", kPageTools},
                                       {"设备", kPageDevice}}};

// Milliseconds deviceCountRefresh_ waits after a device-count notification before
// queryHIDDeviceNum runs.
constexpr int64_t kDeviceCountDebounceMs = 400;

}  // namespace

// Only references are stored here; every collaborator pointer stays null until initData, which is
// why each use checks it. deviceCountRefresh_ is bound to the main loop so its delayed query runs
// there.
AppDelegate::AppDelegate(platform::Loop& mainLoop, core::NotificationCenter& center,
                         QvConfig& config, ShellView& view, AppCollaboratorFactory& factory)
    : mainLoop_(mainLoop),
      center_(center),
      config_(config),
      view_(view),
      factory_(factory),
      deviceCountRefresh_(mainLoop) {}

// The lifetime token ends first, so tasks already posted by appExit or queryHIDDeviceNum find it
// expired and return without touching this object; the observer goes next, so no notification
// reaches a destroyed handler.
AppDelegate::~AppDelegate() {
  alive_.end();
  removeNotify();
}

// Linear search; the first matching title wins, and an unknown title gives nothing, which makes
// ItemClick ignore the click.
std::optional<PageType> AppDelegate::pageTypeForTitle(const std::string& title) {
  for (const Tab& tab : kTabs) {
    if (title == tab.title) return tab.type;
  }
  return std::nullopt;
}

// The right view opens on the typing page to match itemType_'s starting value; the collaborators
// are created next and the key monitors are installed last.
void AppDelegate::applicationDidFinishLaunching() {
  view_.initWindow();
  view_.initStatusBar();
  view_.initLeftMenu();
  view_.initRightView(kPageTyping);
  initData();
  initListener();
  // Starting is no request to type into us: the user may already be typing elsewhere.
  view_.showMainWindow();
}

// Each launch resets progress to -1 and clears three config entries, subscribes before the
// collaborators exist, then builds each through the factory; one that comes back null only makes
// its routes do nothing. The version and permission checks run last, once their windows exist.
void AppDelegate::initData() {
  progress_ = -1;
  config_.setText("record_id", "0");
  config_.setText("update_device_id", "");
  config_.setText("device_install_name", "");
  // A process activity keeps a background application from being throttled elsewhere; a Linux
  // desktop does not throttle us, so there is nothing to begin.
  addNotify();
  logWindowTool_ = factory_.makeLogWindow();
  ocrWindowControl_ = factory_.makeOcrWindow();
  batteryHintTool_ = factory_.makeBatteryHintWindow();
  deviceUpdateHintTool_ = factory_.makeDeviceUpdateHintWindow();
  aboutTool_ = factory_.makeToastWindow();
  premissionTool_ = factory_.makePermissionsWindow();
  versionUpdateWindowTool_ = factory_.makeVersionUpdateWindow();
  deviceMgr_ = factory_.makeDeviceManager();
  zentikDownloadWindowTool_ = factory_.makeZentikDownloadWindow();
  zentikTool_ = factory_.makeZentikTool();
  if (versionUpdateWindowTool_) versionUpdateWindowTool_->checkVersionUpdate();
  checkPermission();
}

void AppDelegate::initListener() {
  keyMonitors_ = factory_.makeKeyMonitors();
  if (keyMonitors_) keyMonitors_->install();
}

// Each voice-key method forwards to the device manager and does nothing before initData or when
// the factory gave no manager.
void AppDelegate::asrDown() {
  if (deviceMgr_) deviceMgr_->c1AsrDown();
}

void AppDelegate::asrUp() {
  if (deviceMgr_) deviceMgr_->c1AsrUp();
}

void AppDelegate::traDown() {
  if (deviceMgr_) deviceMgr_->c1TraDown();
}

void AppDelegate::traUp() {
  if (deviceMgr_) deviceMgr_->c1TraUp();
}

// The guard keeps a second call from adding a second subscription; the token kept in observer_ is
// what removeNotify needs to unsubscribe.
void AppDelegate::addNotify() {
  if (observer_) return;
  observer_ =
      center_.addObserverForAll([this](const core::Notification& n) { notificationHandler(n); });
}

// observer_ is emptied after removal, so a second call, such as the destructor's, does nothing.
void AppDelegate::removeNotify() {
  if (observer_) center_.removeObserver(*observer_);
  observer_.reset();
}

// The permissions window shows only when it exists and reports something not granted.
void AppDelegate::checkPermission() {
  if (premissionTool_ && !premissionTool_->allGranted()) premissionTool_->show();
}

void AppDelegate::applicationWillTerminate() {
  shutDown();
}

// The shut-down steps run before the view ends the process with status 0, so quitting from here
// does not skip teardown.
void AppDelegate::exitQuorvel() {
  shutDown();
  view_.quit(0);
}

// The exit is deferred to a later turn of the main loop; the watch tells the posted task whether
// this object was destroyed in between.
void AppDelegate::appExit() {
  platform::LifetimeToken::Watch alive = alive_.watch();
  mainLoop_.post([this, alive] {
    if (!alive.expired()) exitQuorvel();
  });
}

void AppDelegate::shutDown() {
  if (shutDown_) return;  // quitting from the menu ends the process; the platform may still call
  shutDown_ = true;       // applicationWillTerminate on its way out
  // Key monitors are removed and a pending device query is cancelled before the device manager
  // disconnects, so neither calls into it afterwards.
  if (keyMonitors_) keyMonitors_->remove();
  deviceCountRefresh_.cancel();
  if (zentikTool_) zentikTool_->destroy();
  if (deviceMgr_) deviceMgr_->disConnect();
  if (premissionTool_) premissionTool_->destroy();
  if (ocrWindowControl_) ocrWindowControl_->destroy();
}

// Without a main window this answers false and leaves reopening to the platform; the argument is
// not used.
bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
  if (!view_.hasMainWindow()) return false;
  view_.bringMainWindowToFront();
  return true;
}

// Without a main window nothing happens; otherwise the window is closed and then brought to the
// front.
void AppDelegate::toQuorvel() {
  if (!view_.hasMainWindow()) return;
  view_.closeMainWindow();
  view_.bringMainWindowToFront();
}

// A click on an unknown title or on the tab already shown is ignored. Otherwise the old page is
// removed before itemType_ changes, each tab's check mark is set so only the new one is checked,
// and the new page is added. Example: from typing, a click on the translation tab removes page 0,
// checks tab 2 alone and adds page 2.
void AppDelegate::ItemClick(const std::string& title) {
  const std::optional<PageType> type = pageTypeForTitle(title);
  if (!type || *type == itemType_) return;
  removeRightView(itemType_);
  itemType_ = *type;
  for (const Tab& tab : kTabs) view_.setTabChecked(tab.type, tab.type == itemType_);
  addRightView(itemType_);
}

// The check makes removing a page that was never added do nothing.
void AppDelegate::removeRightView(PageType type) {
  if (view_.hasPage(type)) view_.removePage(type);
}

void AppDelegate::addRightView(PageType type) {
  view_.addPage(type);
}

// Only when the AI page exists and a device manager was created.
void AppDelegate::navCheckAIdevice() {
  if (view_.hasPage(kPageAI) && deviceMgr_) view_.checkAIDevice(deviceMgr_->hasAIDevice());
}

// The text is dropped when the factory gave no toast window.
void AppDelegate::showToast(const std::string& text) {
  if (aboutTool_) aboutTool_->showToast(text);
}

// The query runs on a later turn of the main loop, guarded by the lifetime watch. Only the device,
// AI and screenshot pages get the list, and only when the current page exists; on other pages the
// devices are fetched but not shown.
void AppDelegate::queryHIDDeviceNum() {
  QvUtils::M_LOG("查询一次设备信息");
  platform::LifetimeToken::Watch alive = alive_.watch();
  mainLoop_.post([this, alive] {
    if (alive.expired()) return;
    std::vector<std::shared_ptr<QvHidDevice>> devices;
    if (deviceMgr_) devices = deviceMgr_->connectDevices();
    const bool listsDevices =
        itemType_ == kPageDevice || itemType_ == kPageAI || itemType_ == kPageScreenshot;
    if (listsDevices && view_.hasPage(itemType_)) view_.refreshDevices(itemType_, devices);
  });
}

// The object is a status string: "0" and "1" each show their own toast and send a level-1 log,
// while any other value or a missing string object does nothing.
void AppDelegate::onDeviceUpdateMessage(const core::Notification& n) {
  const auto* value = n.objectAs<std::string>();
  if (!value) return;
  if (*value == "0") {
    showToast("固件版本更新成功");
    QvUtils::sendLog(1, QvUtils::getSystemTime(), "HID设备固件更新成功");
  } else if (*value == "1") {
    showToast("固件版本更新失败，请稍后重试...");
    QvUtils::sendLog(1, QvUtils::getSystemTime(), "HID设备固件更新失败");
  }
}

// Only the typing and translation pages show the A5 state, and only when that page exists; with no
// manager the flag is false.
void AppDelegate::onQueryA5() {
  const bool flag = deviceMgr_ && deviceMgr_->hasA5Device();
  if ((itemType_ == kPageTyping || itemType_ == kPageTranslation) && view_.hasPage(itemType_)) {
    view_.refreshA5(itemType_, flag);
  }
}

// One case per notification: a new one in core/Notifications.h does not build until it is
// handled or listed among those left to other observers.
void AppDelegate::notificationHandler(const core::Notification& n) {
  using core::NoteId;
  switch (n.id) {
    case NoteId::device_num_change:
      // Scheduled rather than run at once; deviceCountRefresh_ holds the pending call, which
      // shutDown cancels.
      deviceCountRefresh_.schedule(kDeviceCountDebounceMs, [this] { queryHIDDeviceNum(); });
      break;
    case NoteId::ocr_traslate:
      // The object goes on as a std::any without a type check; with no object nothing is sent.
      if (n.hasObject() && ocrWindowControl_) ocrWindowControl_->setData(n.object);
      break;
    case NoteId::show_logs_view:
      if (logWindowTool_) logWindowTool_->showWindow();
      break;
    case NoteId::quorvel_log_add:
      // A log record reaches the log window only when the object is a LogInfo and the window
      // exists.
      if (const auto* record = n.objectAs<LogInfo>(); record && logWindowTool_) {
        logWindowTool_->addLog(*record);
      }
      break;
    case NoteId::show_about:
      if (versionUpdateWindowTool_) versionUpdateWindowTool_->showAboutView();
      break;
    case NoteId::show_premission:
      if (premissionTool_) premissionTool_->show();
      break;
    case NoteId::battery_low:
      if (batteryHintTool_) batteryHintTool_->show();
      break;
    case NoteId::input_type_change:
      if (deviceMgr_) deviceMgr_->asrInputTypeChange();
      break;
    case NoteId::show_toast:
      if (const auto* text = n.objectAs<std::string>()) showToast(*text);
      break;
    case NoteId::device_update_hint:
      if (const auto* info = n.objectAs<DeviceInfo>(); info && deviceUpdateHintTool_) {
        deviceUpdateHintTool_->show(*info);
      }
      break;
    case NoteId::device_update_start:
      if (const auto* info = n.objectAs<DeviceInfo>(); info && deviceMgr_) {
        deviceMgr_->deviceUpdate(*info);
      }
      break;
    case NoteId::device_update_message:
      onDeviceUpdateMessage(n);
      break;
    case NoteId::device_update_pro:
      if (const auto* info = n.objectAs<DeviceInfo>(); info && view_.hasPage(kPageDevice)) {
        view_.refreshUpdatePro(*info);
      }
      break;
    case NoteId::query_a5_a5b_a5p:
      onQueryA5();
      break;
    case NoteId::login_success:
    case NoteId::user_logout:
      break;  // for other observers
    case NoteId::open_ai_error:
      // An empty error text shows no toast, unlike show_toast, which passes any string on.
      if (const auto* text = n.objectAs<std::string>(); text && !text->empty()) showToast(*text);
      break;
    case NoteId::ai_open_windows:
      if (zentikTool_) zentikTool_->openAIWindow();
      break;
    case NoteId::ai_send_text:
      if (const auto* text = n.objectAs<std::string>(); text && zentikTool_) {
        zentikTool_->sendContentToAIAPP(*text);
      }
      break;
    case NoteId::ai_app_search_version:
      if (zentikDownloadWindowTool_) {
        const auto* version = n.objectAs<std::string>();
        // A missing or non-string object still offers the download, with no version.
        zentikDownloadWindowTool_->offerDownload(version ? std::optional(*version) : std::nullopt);
      }
      break;
    case NoteId::ai_app_heartbeat:
      if (zentikTool_) zentikTool_->sendHeartBeatToAIAPP();
      break;
    case NoteId::ai_app_quorvel_exit:
      if (zentikTool_) zentikTool_->sendExitToAIAPP();
      break;
  }
}
