// The real program's account under Xvfb with openbox, against the emulator's account service
// over HTTPS: the user opens the login window from the user tab, the test reads the QR code off
// the screen (zbarimg) and visits its scan address as the phone would; the identity has no
// account yet, so the binding form takes a phone number and the code from the emulator's inbox;
// the settings then hold the user. Log-out, confirmed, empties them again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"
#include "net/TestCertificates.h"
#include "permissions/linux/LinuxPermissionProbe.h"

namespace {

using testsupport::commandOutput;
using testsupport::envOr;
using testsupport::readFile;

bool waitUntil(const std::function<bool()>& condition,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return condition();
}

class AccountRun {
 public:
  AccountRun()
      : emulator_({"--cert", certs_.certFile("localhost"), "--key", certs_.keyFile("localhost")}) {
    if (!emulator_.port() || !desktop_.ready()) return;
    const std::string services = home_.file("services.json");
    std::ofstream(services) << R"({"account": {"scheme": "https", "host": ")" << emulator_.host()
                            << R"(", "ca_file": ")" << certs_.caFile() << "\"}}";
    ::chmod(services.c_str(), 0600);
    program_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{TESSALY_BINARY},
        testsupport::programEnvironment(
            desktop_.display(), home_.path(),
            {"XDG_CONFIG_HOME=" + home_.file("config"), "TESSALY_SERVICES=" + services,
             // leaks checked as in this test
             "ASAN_OPTIONS=" + envOr("ASAN_OPTIONS"), "LSAN_OPTIONS=" + envOr("LSAN_OPTIONS")}));
  }

  bool started() const { return program_ && program_->started(); }
  // Run from a build tree the device rule is missing, so the program opens its permissions
  // window at start, where openbox may put it over the places this test clicks: close it.
  bool closePermissionsWindow() {
    std::string note;
    if (LinuxPermissionProbe().deviceAccess(&note) == 0) return true;
    unsigned long window = 0;
    if (!waitUntil([&] { return (window = desktop_.findClient("权限管理")) != 0; })) return false;
    desktop_.closeWindow(window);
    return waitUntil([&] { return desktop_.findClient("权限管理") == 0; });
  }
  ChildProcess& program() { return *program_; }
  std::string settings() const { return readFile(home_.file("config/tessaly/settings.json")); }

  // A viewable top-level window with this name and size ("400x480"); 0 when there is none.
  unsigned long window(const std::string& name, const std::string& size) const {
    std::istringstream tree(x("xwininfo -root -tree"));
    for (std::string line; std::getline(tree, line);) {
      if (line.find("\"" + name + "\": (") == std::string::npos ||
          line.find(" " + size + "+") == std::string::npos)
        continue;
      const unsigned long id = std::stoul(line.substr(line.find("0x")), nullptr, 16);
      if (x("xwininfo -id " + std::to_string(id)).find("IsViewable") != std::string::npos) {
        return id;
      }
    }
    return 0;
  }
  unsigned long waitForWindow(const std::string& name, const std::string& size) const {
    unsigned long id = 0;
    waitUntil([&] { return (id = window(name, size)) != 0; });
    return id;
  }
  void click(unsigned long window, int atX, int atY) const {
    x("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(atX) + " " +
      std::to_string(atY) + " click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the click land
  }
  void type(const std::string& text) const { x("xdotool type --delay 40 " + text); }
  // What the QR code in the window says, read off the screen.
  std::string readQr(unsigned long window) const {
    const std::string picture = home_.file("qr.png");
    x("import -window " + std::to_string(window) + " " + picture);
    std::string text = commandOutput("zbarimg -q --raw " + picture);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // A GET as a phone or a mail client would make it; the body.
  std::string visit(const std::string& url) const {
    return commandOutput("curl -sS --max-time 20 --cacert '" + certs_.caFile() + "' '" + url + "'");
  }
  std::string inboxUrl(const std::string& to) const {
    return "https://" + emulator_.host() + "/_inbox?to=" + to;
  }

 private:
  std::string x(const std::string& command) const {
    return commandOutput("DISPLAY=" + desktop_.display() + " " + command);
  }

  TestCertificates certs_;
  testsupport::DesktopSession desktop_;
  testsupport::TempDir home_;
  ServiceEmulator emulator_;
  std::unique_ptr<ChildProcess> program_;
};

// Fixed places in the 704 x 448 main window, the 400 x 480 login window and the 300 x 150
// log-out confirmation.
constexpr int kTabX = 704 - 12 - 100, kTabY = 25;
constexpr int kLogoutX = 704 - 12 - 20, kLogoutY = 25;
constexpr int kPhoneX = 200, kPhoneY = 109;
constexpr int kCodeX = 140, kCodeY = 171;
constexpr int kGetCodeX = 295, kGetCodeY = 171;
constexpr int kTermsX = 58, kTermsY = 258;
constexpr int kBindX = 200, kBindY = 321;
constexpr int kConfirmX = 210, kConfirmY = 108;

}  // namespace

TEST(AccountEndToEnd, QrScanBindingWithThePhoneCodeAndLogOut) {
  AccountRun app;
  ASSERT_TRUE(app.started());
  const unsigned long main = app.waitForWindow("Tessaly", "704x448");
  ASSERT_NE(main, 0u) << app.program().output();
  ASSERT_TRUE(app.closePermissionsWindow()) << app.program().output();

  app.click(main, kTabX, kTabY);
  const unsigned long login = app.waitForWindow("Tessaly 登录", "400x480");
  ASSERT_NE(login, 0u) << app.program().output();
  std::string scan;
  ASSERT_TRUE(waitUntil([&] { return !(scan = app.readQr(login)).empty(); }))
      << app.program().output();
  ASSERT_NE(scan.find("/_scan?ticket="), std::string::npos) << scan;
  EXPECT_EQ(app.visit(scan), "scanned\n");
  ASSERT_NE(app.program().waitFor("账号未绑定", 0, std::chrono::seconds(30)), std::string::npos)
      << app.program().output();

  app.click(login, kPhoneX, kPhoneY);
  app.type("13800138000");
  app.click(login, kGetCodeX, kGetCodeY);
  std::string inbox;
  ASSERT_TRUE(waitUntil([&] {
    inbox = app.visit(app.inboxUrl("13800138000"));
    return inbox.find("\"code\"") != std::string::npos;
  })) << inbox;
  const std::string code = inbox.substr(inbox.find(": \"") + 3, 6);
  app.click(login, kCodeX, kCodeY);
  app.type(code);
  app.click(login, kTermsX, kTermsY);
  app.click(login, kBindX, kBindY);
  ASSERT_NE(app.program().waitFor("绑定并登录成功", 0, std::chrono::seconds(30)), std::string::npos)
      << app.program().output();
  EXPECT_TRUE(waitUntil([&] {
    return app.settings().find("\"login_user_phone\": \"13800138000\"") != std::string::npos;
  })) << app.settings();
  EXPECT_NE(app.settings().find("\"login_user_name\": \"用户8000\""), std::string::npos);

  app.click(main, kLogoutX, kLogoutY);
  const unsigned long confirm = app.waitForWindow("退出登录", "300x150");
  ASSERT_NE(confirm, 0u);
  app.click(confirm, kConfirmX, kConfirmY);
  EXPECT_TRUE(waitUntil([&] {
    return app.settings().find("\"login_user_id\": \"\"") != std::string::npos;
  })) << app.settings();
  EXPECT_NE(app.settings().find("\"login_user_name\": \"\""), std::string::npos);
}
