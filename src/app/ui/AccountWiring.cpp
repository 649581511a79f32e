/*
 * Builds the account, update and permissions pieces from one Services bundle. Each piece resolves
 * its endpoint with endpointOf, gets its own HTTP client limited to the endpoint's optional CA
 * file, then builds a controller and hands it a Qt view. The views call back into the controller
 * through lambdas that capture this. Members are declared so that each exists before anything that
 * references it, and they are destroyed in reverse. The account is installed at most once per
 * wiring; each make call returns a new port owned by the caller.
 */
#include "app/ui/AccountWiring.h"

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>

#include "account/QvUserExitLoginWindowController.h"
#include "account/QvUserLoginWindowController.h"
#include "account/ui/QvUserLoginWindow.h"
#include "account/ui/QvUserTab.h"
#include "core/QvUtils.h"
#include "permissions/PremissionManagerController.h"
#include "permissions/linux/LinuxPermissionProbe.h"
#include "permissions/linux/PkexecRuleInstaller.h"
#include "permissions/ui/PremissionWindow.h"
#include "platform/linux/CurlHttpClient.h"
#include "update/QvVersionUpdateWindowController.h"
#include "update/linux/AutostartEntry.h"
#include "update/linux/FileInstallerCheck.h"
#include "update/ui/AboutWindow.h"
#include "update/ui/QvVersionUpdateWindow.h"

namespace {

// The role's entry in the services file, completed from a URL ("https://host") where it names
// no scheme or host. A "ca_file" credential trusts that CA instead of the system's (self-hosting).
ServiceEndpoint endpointOf(const ServiceEndpoints& endpoints, const std::string& role,
                           const std::string& defaultUrl) {
  ServiceEndpoint endpoint = endpoints.get(role);
  const std::size_t colon = defaultUrl.find("://");
  if (endpoint.scheme.empty() && colon != std::string::npos) {
    endpoint.scheme = defaultUrl.substr(0, colon);
  }
  if (endpoint.host.empty() && colon != std::string::npos) {
    endpoint.host = defaultUrl.substr(colon + 3);
  }
  return endpoint;
}

std::string downloadsFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // An empty standard location falls back to ~/Downloads, and mkpath creates the folder so the
  // controller's download folder exists.
  if (folder.isEmpty()) folder = QDir::homePath() + "/Downloads";
  QDir().mkpath(folder);
  return folder.toStdString();
}

// The update check, its prompt and the about box behind the controller's port.
class UpdatePort final : public VersionUpdatePort {
 public:
  // Members are built in declaration order: http_, installers_ (default), autostart_, controller_,
  // prompt_, about_. The controller holds http_ and installers_, so they must stay declared above
  // it. Its switch lambda reads the config on each check, so a change in the about box applies to
  // the next check.
  UpdatePort(const AccountWiring::Services& s, const ServiceEndpoint& site)
      : http_(platform::CurlHttpClient::Options{site.credential("ca_file")}),
        autostart_(AutostartEntry::configHomeFromEnvironment(), "tessaly"),
        controller_(
            {s.mainLoop, s.queues, http_, s.workspace, installers_},
            {site, s.version, downloadsFolder(), TESSALY_DEB_ARCH},
            [&config = s.config] { return config.isOn("update_check_switch"); }, s.appExit),
        prompt_(s.mainWindow, [this](int tag) { controller_.mBtnClickAction(tag); }),
        about_(s.mainWindow, s.version, switches(s.config)) {
    // The prompt is built after the controller because it calls back into it, so the view is
    // attached here instead of in the constructor.
    controller_.setView(&prompt_);
  }

  void checkVersionUpdate() override {
#if TESSALY_UPDATE_CHECK
    // When the build flag is off this does nothing, while the about box still works.
    controller_.checkVersionUpdate();
#endif
  }
  void showAboutView() override {
    about_.showAboutView();
  }

 private:
  // Each switch pairs a getter with a setter that returns the state after the change. Without the
  // update flag only the autostart switch is listed and config goes unused.
  std::vector<AboutWindow::Switch> switches([[maybe_unused]] QvConfig& config) {
    std::vector<AboutWindow::Switch> list;
#if TESSALY_UPDATE_CHECK
    list.push_back({"启动时检查新版本", [&config] { return config.isOn("update_check_switch"); },
                    [&config](bool on) {
                      config.setOn("update_check_switch", on);
                      return on;
                    }});
#endif
    list.push_back({"登录桌面时启动 Tessaly", [this] { return autostart_.enabled(); },
                    [this](bool on) {
                      std::string why;
                      // On failure the reason is logged and shown as a toast. The switch then
                      // shows the real state, not the requested one.
                      if (!autostart_.setEnabled(on, &why)) {
                        QvUtils::M_LOG("autostart: " + why);
                        QvUtils::sendToast("无法更改开机启动：" + why);
                      }
                      return autostart_.enabled();
                    }});
    return list;
  }

  platform::CurlHttpClient http_;
  FileInstallerCheck installers_;
  AutostartEntry autostart_;
  QvVersionUpdateWindowController controller_;
  QvVersionUpdateWindow prompt_;
  AboutWindow about_;
};

// The permissions window behind the controller's port.
class PermissionsWindowPort final : public PermissionsPort {
 public:
  // The controller holds probe_ and fixer_, so both are declared and built before it. The window's
  // callback reaches the controller through this.
  explicit PermissionsWindowPort(const AccountWiring::Services& s)
      : fixer_(runtimeFolder()),
        controller_(s.mainLoop, s.queues, probe_, fixer_),
        window_([this](int tag) { controller_.buttonAction(tag); }) {
    controller_.init(&window_);
  }

  bool allGranted() override { return controller_.allGranted(); }
  void show() override { controller_.show(); }
  void destroy() override { controller_.destroy(); }

 private:
  static std::string runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
    // XDG_RUNTIME_DIR is used only when it is set and absolute. Otherwise Qt's temp path is used.
    return runtime && runtime[0] == '/' ? runtime : QDir::tempPath().toStdString();
  }

  LinuxPermissionProbe probe_;
  PkexecRuleInstaller fixer_;
  PremissionManagerController controller_;
  PremissionWindow window_;
};

}  // namespace

// The account service's client, the login flow and its windows, and the user tab.
class AccountWiring::Account {
 public:
  // The login and log-out controllers share store_. Each success posts its notification and then
  // refreshes the tab. The tab is parented to mainWindow, so Qt deletes it and the account keeps
  // only a raw pointer.
  Account(const Services& s, const ServiceEndpoint& service, QWidget* mainWindow,
          core::NotificationCenter& center)
      : http_(platform::CurlHttpClient::Options{service.credential("ca_file")}),
        store_(s.config),
        login_(s.mainLoop, http_, service, store_,
               [this, &center] {
                 center.post("login_success");
                 refreshTab();
               }),
        exit_(store_,
              [this, &center] {
                center.post("user_logout");
                refreshTab();
              }),
        loginWindow_(login_),
        exitWindow_([this] { exit_.confirm(); }, [this] { exit_.cancel(); }),
        tab_(new QvUserTab({[this] {
                              // A tab click opens the login window only while signed out.
                              if (!store_.signedIn()) loginWindow_.open();
                            },
                            [this] { exitWindow_.show(); }},
                           mainWindow)) {
    // s is the wiring's services_, which outlives the account, so capturing it by reference holds.
    loginWindow_.setTermsLink([&s] { s.workspace.openURL(s.websiteUrl + "/userAgreement.html"); });
    refreshTab();
    tab_->show();
  }

 private:
  // The second argument is 1 when signed in and 0 otherwise.
  void refreshTab() { tab_->setUserName(store_.user().name, store_.signedIn() ? 1 : 0); }

  platform::CurlHttpClient http_;
  AccountStore store_;
  QvUserLoginWindowController login_;
  QvUserExitLoginWindowController exit_;
  QvUserLoginWindow loginWindow_;
  QvUserExitLoginWindow exitWindow_;
  QvUserTab* tab_;  // owned by the main window
};

AccountWiring::AccountWiring(Services services) : services_(std::move(services)) {}

AccountWiring::~AccountWiring() = default;

void AccountWiring::installAccount(QWidget* mainWindow, core::NotificationCenter& center) {
  // A null window or an account that is already installed makes this a no-op, so a repeated call
  // never adds a second tab.
  if (!mainWindow || account_) return;
  account_ = std::make_unique<Account>(
      services_, endpointOf(services_.endpoints, "account", "https://account.quorvel.com"),
      mainWindow, center);
}

std::unique_ptr<VersionUpdatePort> AccountWiring::makeVersionUpdateWindow() {
  // The software site's endpoint is completed from websiteUrl where the services file leaves
  // scheme or host empty.
  return std::make_unique<UpdatePort>(
      services_,
      endpointOf(services_.endpoints, ServiceEndpoints::kSoftwareSite, services_.websiteUrl));
}

std::unique_ptr<PermissionsPort> AccountWiring::makePermissionsWindow() {
  return std::make_unique<PermissionsWindowPort>(services_);
}
