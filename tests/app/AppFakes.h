/*
 * Test doubles for the application controller that turn every call it makes on the shell, the
 * device manager and the small ports into a text line in one shared CallLog, so a test compares a
 * single ordered list. FakeFactory builds each collaborator on request and logs "make <name>" for
 * most of them. Its flags decide whether a device manager or toast window exists and whether the
 * permissions port reports all granted. They are read when that collaborator is made, so they must
 * be set before the controller launches. The factory keeps a pointer to the manager it hands out,
 * so tests can change its A5 and AI answers afterwards.
 */
#pragma once

// Fakes of the shell and the controller's collaborators that record what they were asked.

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "app/AppDelegate.h"

// Shared by every fake, so a call's position in calls is its order across all collaborators; has
// is an exact, linear match on the whole text.
struct CallLog {
  std::vector<std::string> calls;
  void add(std::string call) { calls.push_back(std::move(call)); }
  bool has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

// pages mirrors the shell's page set: initRightView and addPage append, removePage erases every
// copy, and hasPage answers from it, so the controller's page checks follow its own add and remove
// calls. hasMainWindow is always true.
class FakeShell final : public ShellView {
 public:
  explicit FakeShell(CallLog& log) : log_(log) {}
  void initWindow() override { log_.add("initWindow"); }
  void initStatusBar() override { log_.add("initStatusBar"); }
  void initLeftMenu() override { log_.add("initLeftMenu"); }
  void initRightView(int type) override {
    log_.add("initRightView " + std::to_string(type));
    pages.push_back(type);
  }
  bool hasMainWindow() const override { return true; }
  void closeMainWindow() override { log_.add("closeMainWindow"); }
  void showMainWindow() override { log_.add("showMainWindow"); }
  void bringMainWindowToFront() override { log_.add("front"); }
  // Only checked tabs are logged, but checks counts every call, so a test can see how many tabs
  // were told as well as which one was checked.
  void setTabChecked(int type, bool checked) override {
    if (checked) log_.add("check " + std::to_string(type));
    checks++;
  }
  void addPage(int type) override {
    log_.add("addPage " + std::to_string(type));
    pages.push_back(type);
  }
  void removePage(int type) override {
    log_.add("removePage " + std::to_string(type));
    std::erase(pages, type);
  }
  bool hasPage(int type) const override {
    return std::find(pages.begin(), pages.end(), type) != pages.end();
  }
  // Only the number of devices is logged, not what they are.
  void refreshDevices(int type, const std::vector<std::shared_ptr<QvHidDevice>>& d) override {
    log_.add("refreshDevices " + std::to_string(type) + " " + std::to_string(d.size()));
  }
  void refreshA5(int type, bool flag) override {
    log_.add("refreshA5 " + std::to_string(type) + (flag ? " yes" : " no"));
  }
  void checkAIDevice(bool flag) override {
    log_.add(flag ? "checkAIDevice yes" : "checkAIDevice no");
  }
  void refreshUpdatePro(const DeviceInfo& info) override {
    log_.add("refreshUpdatePro " + std::to_string(info.PRO));
  }
  void quit(int status) override { log_.add("quit " + std::to_string(status)); }

  std::vector<int> pages;
  int checks = 0;

 private:
  CallLog& log_;
};

// The A5 and AI answers are plain fields a test can flip between calls; every other call only logs
// its name.
class FakeDeviceManager final : public DeviceManagerLink {
 public:
  explicit FakeDeviceManager(CallLog& log) : log_(log) {}
  std::vector<std::shared_ptr<QvHidDevice>> connectDevices() override {
    log_.add("connectDevices");
    // Returns deviceCount empty pointers; only their number is observed, through refreshDevices.
    return std::vector<std::shared_ptr<QvHidDevice>>(deviceCount);
  }
  bool hasA5Device() override { return a5; }
  bool hasAIDevice() override { return ai; }
  void asrInputTypeChange() override { log_.add("asrInputTypeChange"); }
  void deviceUpdate(const DeviceInfo& info) override {
    log_.add("deviceUpdate " + std::to_string(info.D_ID));
  }
  void disConnect() override { log_.add("disConnect"); }
  void c1AsrDown() override { log_.add("c1AsrDown"); }
  void c1AsrUp() override { log_.add("c1AsrUp"); }
  void c1TraDown() override { log_.add("c1TraDown"); }
  void c1TraUp() override { log_.add("c1TraUp"); }

  // With the default of 2, a refresh is logged as "refreshDevices <page> 2".
  std::size_t deviceCount = 2;
  bool a5 = false;
  bool ai = false;

 private:
  CallLog& log_;
};

// One object for every small port; each call is recorded as "<name>: <call>".
class RecordingPorts final : public ToastWindowPort,
                             public OcrWindowPort,
                             public PermissionsPort,
                             public BatteryHintPort,
                             public DeviceUpdateHintPort,
                             public VersionUpdatePort,
                             public KeyMonitorPort,
                             public ZentikPort {
 public:
  // One object implements all eight port interfaces, so the factory can hand it out as any of
  // them; name_ is the prefix that tells the ports apart in the log.
  RecordingPorts(CallLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void showToast(const std::string& text) override { add("toast " + text); }
  void setData(const std::any&) override { add("setData"); }
  void destroy() override { add("destroy"); }
  // Only the permissions port's value is set by the factory; for the others it stays true.
  bool allGranted() override { return granted; }
  void show() override { add("show"); }
  void show(const DeviceInfo& info) override { add("show " + info.message); }
  void checkVersionUpdate() override { add("checkVersionUpdate"); }
  void showAboutView() override { add("showAboutView"); }
  void install() override { add("install"); }
  void remove() override { add("remove"); }
  void openAIWindow() override { add("openAIWindow"); }
  void sendContentToAIAPP(const std::string& text) override { add("send " + text); }
  void sendHeartBeatToAIAPP() override { add("heartbeat"); }
  void sendExitToAIAPP() override { add("exit"); }
  // An empty optional is logged as "(none)".
  void offerDownload(const std::optional<std::string>& v) override {
    add("offer " + v.value_or("(none)"));
  }
  bool granted = true;

 private:
  void add(const std::string& call) { log_.add(name_ + ": " + call); }
  CallLog& log_;
  std::string name_;
};

// Returned collaborators are owned by the controller; the factory keeps only the manager pointer
// and references to the log and the notification center.
class FakeFactory final : public AppCollaboratorFactory {
 public:
  FakeFactory(CallLog& log, core::NotificationCenter& center) : log_(log), center_(center) {}

  // A real log window on the shared center, not a recorder, so tests can read the records it
  // received through dataArray.
  std::unique_ptr<LogWindowController> makeLogWindow() override {
    log_.add("make log");
    return std::make_unique<LogWindowController>(center_);
  }
  std::unique_ptr<OcrWindowPort> makeOcrWindow() override { return make("ocr"); }
  std::unique_ptr<BatteryHintPort> makeBatteryHintWindow() override { return make("battery"); }
  std::unique_ptr<DeviceUpdateHintPort> makeDeviceUpdateHintWindow() override {
    return make("updateHint");
  }
  std::unique_ptr<ToastWindowPort> makeToastWindow() override {
    // Without a toast window nothing is logged either, so "make toast" is missing from the
    // start-up trace.
    if (!withToast) return nullptr;
    return make("toast");
  }
  std::unique_ptr<PermissionsPort> makePermissionsWindow() override {
    auto ports = make("permissions");
    ports->granted = permissionsGranted;
    return ports;
  }
  std::unique_ptr<VersionUpdatePort> makeVersionUpdateWindow() override { return make("version"); }
  std::unique_ptr<DeviceManagerLink> makeDeviceManager() override {
    // Logged before the flag is checked, so "make deviceManager" appears even when no manager is
    // made.
    log_.add("make deviceManager");
    if (!withDeviceManager) return nullptr;
    auto manager = std::make_unique<FakeDeviceManager>(log_);
    // Non-owning: it is valid only while the controller that received the manager is alive, and
    // each new manager replaces it.
    deviceManager = manager.get();
    return manager;
  }
  std::unique_ptr<ZentikPort> makeZentikDownloadWindow() override { return make("download"); }
  std::unique_ptr<ZentikPort> makeZentikTool() override { return make("zentik"); }
  std::unique_ptr<KeyMonitorPort> makeKeyMonitors() override { return make("keys"); }

  bool withDeviceManager = true;
  bool withToast = true;
  bool permissionsGranted = true;
  // Stays null until a manager is made, and is left unchanged when withDeviceManager is false.
  FakeDeviceManager* deviceManager = nullptr;

 private:
  // Every plain port comes from here, logging "make <name>" and tagging the port's own calls with
  // the same name.
  std::unique_ptr<RecordingPorts> make(const std::string& name) {
    log_.add("make " + name);
    return std::make_unique<RecordingPorts>(log_, name);
  }

  CallLog& log_;
  core::NotificationCenter& center_;
};
