// The account's views: the user tab names the user, and the login window draws what the
// controller tells it (QR failure with retry, no network, the forms, the results).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "FakeHttpClient.h"
#include "ManualLoop.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "account/QvUserLoginWindowController.h"
#include "account/ui/QvUserLoginWindow.h"
#include "account/ui/QvUserTab.h"

namespace {

// Saves a picture of the window only when TESSALY_SCREENSHOTS names a folder, as
// <folder>/<name>.png. Without it, the tests take no pictures.
void keepPicture(QWidget* window, const char* name) {
  if (const char* folder = std::getenv("TESSALY_SCREENSHOTS")) {
    window->grab().save(QString(folder) + "/" + name + ".png");
  }
}

// Before sign-in the tab invites a login and hides log-out, and a click on it asks for the login.
// A named user makes the log-out button appear, and an empty name falls back to the generic user
// name.
TEST(UserTab, NamesTheUserOrInvitesToSignIn) {
  testsupport::qtApp();
  QWidget main;
  main.resize(704, 448);
  main.show();
  int clicks = 0, logouts = 0;
  QvUserTab tab({[&] { ++clicks; }, [&] { ++logouts; }}, &main);
  auto* name = tab.findChild<QLabel*>("userTabName");
  auto* logout = tab.findChild<QPushButton*>("userTabLogout");
  EXPECT_EQ(name->text(), "用户登录");
  EXPECT_TRUE(logout->isHidden());
  // QRect's right is left + width - 1, so a 12-pixel margin inside a 704-wide window gives 691.
  EXPECT_EQ(tab.geometry().right(), 704 - 12 - 1);
  testsupport::click(&tab, QPointF(100, 15));
  EXPECT_EQ(clicks, 1);
  tab.setUserName("小林", 1);
  EXPECT_EQ(name->text(), "小林");
  EXPECT_FALSE(logout->isHidden());
  testsupport::click(logout);
  EXPECT_EQ(logouts, 1);
  tab.setUserName("", 1);
  EXPECT_EQ(name->text(), "Quorvel用户");
  main.resize(900, 500);
  EXPECT_EQ(tab.geometry().right(), 900 - 12 - 1);  // stays in the corner
}

// Drives the view directly with each state the controller would request and checks the widgets by
// object name. The controller's loop and HTTP client are test fakes.
TEST(LoginWindow, DrawsEachStateOfTheFlow) {
  testsupport::qtApp();
  testsupport::ManualLoop loop;
  testsupport::FakeHttpClient http;
  testsupport::TempDir dir;
  QvConfig config(dir.file("settings.json"));
  AccountStore store(config);
  QvUserLoginWindowController controller(loop, http, {"https", "acct.example", {}}, store, nullptr);
  QvUserLoginWindow window(controller);
  QWidget* w = window.window();
  w->show();

  window.showQrFailure("waring_icon_2", "二维码超时,");
  EXPECT_EQ(w->findChild<QLabel*>("loginQrFailure")->text(), "二维码超时,");
  EXPECT_TRUE(w->findChild<QPushButton*>("loginRetry")->isVisible());
  keepPicture(w, "login-qr-expired");

  int termsOpened = 0;
  window.setTermsLink([&] { ++termsOpened; });
  window.showBindForm(false);
  testsupport::click(w->findChild<QPushButton*>("bindTermsLink"));
  EXPECT_EQ(termsOpened, 1);
  EXPECT_FALSE(w->findChild<QLineEdit*>("bindEmail")->isVisible());
  EXPECT_TRUE(w->findChild<QLineEdit*>("bindPhone")->isVisible());
  // The padded input checks that bindInput trims surrounding spaces.
  w->findChild<QLineEdit*>("bindPhone")->setText(" 13800138000 ");
  w->findChild<QLineEdit*>("bindCode")->setText("123456");
  EXPECT_EQ(window.bindInput().phone, "13800138000");
  EXPECT_EQ(window.bindInput().code, "123456");
  window.setFieldError(LoginView::Field::phone, "手机号码格式不正确");
  // Shows a countdown label with the get-code button disabled, as while a sent code is pending.
  window.setCodeButtons("    12 S", false);
  EXPECT_FALSE(w->findChild<QPushButton*>("bindGetCode")->isEnabled());
  keepPicture(w, "login-bind-phone");
  window.showBindForm(true);
  EXPECT_TRUE(w->findChild<QLineEdit*>("bindEmail")->isVisible());
  EXPECT_EQ(w->findChild<QPushButton*>("bindSwitch")->text(), "前往手机号验证");
  keepPicture(w, "login-bind-email");

  // A failure result replaces the form, so the phone field is hidden.
  window.showBindFailure();
  EXPECT_EQ(w->findChild<QLabel*>("loginResult")->text(), "验证失败，请重试");
  EXPECT_FALSE(w->findChild<QLineEdit*>("bindPhone")->isVisible());
  // The no-network state hides the result label that was shown just before.
  window.showNoNetwork();
  keepPicture(w, "login-no-network");
  EXPECT_FALSE(w->findChild<QLabel*>("loginResult")->isVisible());
}

}  // namespace
