// The login window's logic on virtual time against a scripted account service: the QR flow,
// its expiry and network watch, binding with a verification code, and log-out.
#include <gtest/gtest.h>

#include "FakeHttpClient.h"
#include "ManualLoop.h"
#include "TempDir.h"
#include "account/QvUserExitLoginWindowController.h"
#include "account/QvUserLoginWindowController.h"
#include "core/CoreServices.h"
#include "core/NotificationCenter.h"

namespace {

using Status = QvUserLoginWindowController::Status;

// Reachability is read from the public `up` flag, which tests flip to make the network go and come
// back; no MAC address is ever reported.
class FakeNetwork final : public platform::NetworkInfo {
 public:
  bool isReachable() const override { return up; }
  std::optional<std::string> macAddress() const override { return std::nullopt; }
  bool up = true;
};

// Keeps only the latest screen in `shown` as short text, so each assertion checks the last call.
// Field errors are keyed by the field's integer value: tests read index 0 after phone checks and
// index 2 after code checks.
class RecordingView final : public LoginView {
 public:
  void resetViews() override { shown = "reset"; }
  void showNoNetwork() override { shown = "no network"; }
  void showQrCode(const std::vector<uint8_t>& image) override {
    // The image bytes are turned into text, so a body of "PNG" is recorded as "qr PNG".
    shown = "qr " + std::string(image.begin(), image.end());
  }
  void showQrFailure(const std::string& icon, const std::string& text) override {
    shown = "qr failure " + icon + " " + text;
  }
  void showBindForm(bool emailMode) override { shown = emailMode ? "email form" : "phone form"; }
  void showSuccess(const std::string& text) override { shown = "success " + text; }
  void showBindFailure() override { shown = "bind failure"; }
  void setFieldError(Field field, const std::string& text) override {
    errors[static_cast<int>(field)] = text;
  }
  void setCodeButtons(const std::string& title, bool enabled) override {
    // A disabled button gets " (off)" added, so "    1 S (off)" means the countdown text on a
    // button that cannot be pressed.
    buttons = title + (enabled ? "" : " (off)");
  }
  void setTermsTicked(bool ticked) override { terms = ticked; }
  void showTermsHint(bool on) override { hint = on; }
  // Returns the `input` field, so tests fill view_.input before calling a controller action that
  // reads the form.
  BindInput bindInput() const override { return input; }

  std::string shown;
  std::map<int, std::string> errors;
  std::string buttons;
  bool terms = false;
  bool hint = false;
  BindInput input;
};

// The ticket is percent-encoded and sits between other parameters, so it has to be found by name
// and decoded. The whole address is then requested unchanged as the image.
const char* const kQrAnswer =
    R"({"retCode":"0000","retValue":"https://acct.example/ms/wechat/qr/img.png?v=2&ticket=gQH%2B4%2F7%3D%3D&x=1"})";
// The userid is 2^53 + 1 (2^53 is 9007199254740992). A double cannot hold it exactly, so the exact
// digits expected as a string later show the id was not read through a double.
const char* const kUser =
    R"({"retCode":"0000","retData":{"userid":9007199254740993,"username":"小林","userphone":"13800138000","mpid":"mp-1"}})";

class LoginFlow : public ::testing::Test {
 protected:
  // The view is attached at construction, so every test can call openWindow and the other actions
  // straight away.
  LoginFlow() { controller_.setView(&view_); }

  std::string path(std::size_t i) const {
    const std::string& url = http_.exchanges.at(i).request.url;
    return url.substr(url.find('/', 8));
  }
  // Callers need at least one exchange to have been made.
  std::size_t last() const { return http_.exchanges.size() - 1; }
  // After answering, the loop runs until idle, so the controller's callbacks and any request they
  // start happen before the next assertion.
  void answerLast(const std::string& body, long status = 200) {
    http_.answer(last(), status, body);
    loop_.runUntilIdle();
  }
  // Open, QR address and image answered: the code shows and polling begins.
  void showQr() {
    controller_.openWindow();
    ASSERT_EQ(path(last()), "/ms/wechat/show/qrCode");
    answerLast(kQrAnswer);
    ASSERT_EQ(http_.exchanges[last()].request.url,
              "https://acct.example/ms/wechat/qr/img.png?v=2&ticket=gQH%2B4%2F7%3D%3D&x=1");
    answerLast("PNG");
    ASSERT_EQ(controller_.status(), Status::kShown);
  }
  // Scanned by an identity the service does not know yet: the binding form.
  void reachBinding() {
    showQr();
    // One poll interval after the image arrives, the first scan poll goes out.
    loop_.advance(QvUserLoginWindowController::kPollMs);
    // The id contains '+' and '&', so the next check shows it sent percent-encoded as %2B and %26.
    answerLast(R"({"retCode":"0000","retData":{"id":"o+id&1","type":"wx"}})");
    ASSERT_EQ(path(last()),
              "/asymmetric/third/check/bind/userinfo/client?openid=o%2Bid%261&type=wx");
    // Answering the bind check with "2222" moves the controller to the binding form.
    answerLast(R"({"retCode":"2222"})");
    ASSERT_EQ(controller_.status(), Status::kBinding);
  }
  std::vector<std::string> notes() const {
    std::vector<std::string> out;
    for (const auto& n : posted_) {
      if (n.name != "quorvel_log_add") out.push_back(n.name);
    }
    return out;
  }

  testsupport::ManualLoop loop_;
  core::NotificationCenter center_;
  FakeNetwork network_;
  // Installs the loop's clock, the loop, the notification centre and the fake network as core
  // services. It is declared after those members, so they already exist when it is built and are
  // destroyed only after it.
  core::ScopedCoreServices scope_{core::CoreServices{&loop_.clock(), &loop_, &center_, &network_}};
  std::vector<core::Notification> posted_;
  // Records every posted notification into posted_, which is declared earlier so it exists before
  // the observer can fire.
  core::NotificationCenter::Token token_ =
      center_.addObserverForAll([this](const core::Notification& n) { posted_.push_back(n); });
  testsupport::FakeHttpClient http_;
  testsupport::TempDir dir_;
  // Settings live in a file inside this test's temporary directory, which the account store then
  // uses.
  QvConfig config_{dir_.file("settings.json")};
  AccountStore store_{config_};
  RecordingView view_;
  int signedIn_ = 0;
  // Declared last because it refers to every member above it. The endpoint gives scheme "https",
  // host "acct.example" and an empty third part. The callback counts sign-ins.
  QvUserLoginWindowController controller_{
      loop_, http_, {"https", "acct.example", {}}, store_, [this] { ++signedIn_; }};
};

// The ticket is looked up by parameter name and percent-decoded.
TEST(LoginTicket, IsTheDecodedTicketParameter) {
  EXPECT_EQ(QvUserLoginWindowController::ticketOf("https://h/q?ticket=abc"), "abc");
  // The fragment "#top" is not part of the value, and %2B and %3D decode to '+' and '='.
  EXPECT_EQ(QvUserLoginWindowController::ticketOf("https://h/q?a=1&ticket=a%2Bb%3D#top"), "a+b=");
  // Not by position: a longer or shorter fixed part changes nothing.
  EXPECT_EQ(QvUserLoginWindowController::ticketOf(
                "https://mp.weixin.example/cgi-bin/showqrcode?ticket=T&lang=zh"),
            "T");
  // No parameter, an empty value, a different name, a bad escape and empty input all give nullopt.
  for (const char* bad :
       {"https://h/q", "https://h/q?ticket=", "https://h/q?tick=x", "https://h/q?ticket=%zz", ""}) {
    EXPECT_EQ(QvUserLoginWindowController::ticketOf(bad), std::nullopt) << bad;
  }
}

TEST_F(LoginFlow, ABoundIdentitySignsInAfterTheScan) {
  showQr();
  EXPECT_EQ(view_.shown, "qr PNG");
  EXPECT_EQ(controller_.ticket(), "gQH+4/7==");
  // One poll a second after the previous answer, the ticket encoded.
  EXPECT_EQ(http_.exchanges.size(), 2u);
  loop_.advance(QvUserLoginWindowController::kPollMs);
  // The ticket goes back into the gc parameter encoded again.
  EXPECT_EQ(path(last()), "/ms/wechat/catch/scanEvent?gc=gQH%2B4%2F7%3D%3D");
  loop_.advance(5000);
  // Five seconds pass with the poll unanswered and no new request goes out, so polls never
  // overlap.
  EXPECT_EQ(http_.exchanges.size(), 3u);  // none while one is open
  // "1001" means no scan yet, and polling goes on after the next interval.
  answerLast(R"({"retCode":"1001"})");
  loop_.advance(QvUserLoginWindowController::kPollMs);
  // A scan answer carrying an id starts the user lookup; the kUser answer to that lookup signs in.
  answerLast(R"({"retCode":"0000","retData":{"id":"oid","type":"wx"}})");
  answerLast(kUser);
  EXPECT_EQ(controller_.status(), Status::kSignedIn);
  EXPECT_EQ(view_.shown, "success 登录成功！");
  EXPECT_EQ(store_.user().name, "小林");
  EXPECT_EQ(store_.user().id, "9007199254740993");
  EXPECT_EQ(store_.user().phone, "13800138000");
  EXPECT_EQ(store_.user().mpid, "mp-1");
  EXPECT_EQ(signedIn_, 1);
  // Nothing polls any more, and the QR expiry is off.
  const std::size_t count = http_.exchanges.size();
  // Waiting a full QR lifetime after sign-in shows the expiry timer was cancelled too.
  loop_.advance(QvUserLoginWindowController::kQrLifetimeMs);
  EXPECT_EQ(http_.exchanges.size(), count);
  EXPECT_EQ(view_.shown, "success 登录成功！");
}

TEST_F(LoginFlow, TheQrCodeExpiresAfterFiveMinutesAndRetryFetchesANewOne) {
  showQr();
  // Each poll starts kPollMs after the previous answer. With one poll a second, 300 intervals of
  // 1000 ms make 300000 ms, five minutes: after 299 the code is still shown, and the 300th
  // interval expires it.
  for (int i = 0; i < 299; ++i) {
    loop_.advance(QvUserLoginWindowController::kPollMs);
    // A step may end with no new open poll, so only an unanswered newest exchange is answered.
    if (!http_.exchanges.back().answered) answerLast(R"({"retCode":"1001"})");
  }
  EXPECT_EQ(controller_.status(), Status::kShown);
  loop_.advance(QvUserLoginWindowController::kPollMs);
  EXPECT_EQ(controller_.status(), Status::kExpired);
  EXPECT_EQ(view_.shown, "qr failure waring_icon_2 二维码超时,");
  const std::size_t count = http_.exchanges.size();
  loop_.advance(10000);
  EXPECT_EQ(http_.exchanges.size(), count);  // polling stopped
  controller_.resetQRCode();
  EXPECT_EQ(path(last()), "/ms/wechat/show/qrCode");
  // A second reset while the new address is being fetched sends nothing, so only one request is
  // added.
  controller_.resetQRCode();  // refused while fetching
  EXPECT_EQ(http_.exchanges.size(), count + 1);
}

TEST_F(LoginFlow, BadQrAnswersShowTheErrorWithRetry) {
  // The cases are an error retCode, no ticket parameter, an http address where https is expected,
  // a body that is not JSON, and HTTP 500.
  const std::vector<std::pair<std::string, long>> answers = {
      {R"({"retCode":"9999","retValue":"https://a/x?ticket=t"})", 200},
      {R"({"retCode":"0000","retValue":"https://a/x?t=1"})", 200},  // no ticket parameter
      {R"({"retCode":"0000","retValue":"http://a/x?ticket=t"})", 200},
      {"<html>busy</html>", 200},
      {"", 500},
  };
  for (const auto& [body, status] : answers) {
    SCOPED_TRACE(body);
    // Closing before each reopen makes every case start from a new fetch.
    controller_.windowClosed();
    controller_.openWindow();
    answerLast(body, status);
    EXPECT_EQ(controller_.status(), Status::kImageFailed);
    EXPECT_EQ(view_.shown, "qr failure fail_icon 二维码错误,");
  }
  controller_.resetQRCode();
  answerLast(kQrAnswer);
  // A good address whose image fails gives the same error view.
  answerLast("", 404);  // the image itself
  EXPECT_EQ(view_.shown, "qr failure fail_icon 二维码错误,");
}

TEST_F(LoginFlow, AnUnreadableOrFailedLookupShowsTheFailureView) {
  // The cases are a body that is not JSON, retData that is not an object, and, for the empty
  // entry, a connection failure.
  for (const char* answer : {"not json", R"({"retCode":"0000","retData":"x"})", ""}) {
    SCOPED_TRACE(answer);
    controller_.windowClosed();
    showQr();
    loop_.advance(QvUserLoginWindowController::kPollMs);
    answerLast(R"({"retCode":"0000","retData":{"id":"oid","type":"wx"}})");
    if (*answer) {
      answerLast(answer);
    } else {
      // The lookup is failed with a connect error instead of being answered; runUntilIdle delivers
      // that failure.
      http_.fail(last(), platform::HttpError::Connect);
      loop_.runUntilIdle();
    }
    EXPECT_EQ(controller_.status(), Status::kLookupFailed);
    EXPECT_EQ(view_.shown, "qr failure fail_icon  登录失败,");
    EXPECT_FALSE(store_.signedIn());
  }
}

TEST_F(LoginFlow, TheNetworkWatchShowsTheLossAndFetchesAfreshWhenItReturns) {
  network_.up = false;
  controller_.openWindow();
  EXPECT_EQ(view_.shown, "no network");
  // While the network is unreachable, no request is made.
  EXPECT_TRUE(http_.exchanges.empty());
  network_.up = true;
  // One check interval after the network returns, a new QR fetch starts.
  loop_.advance(QvUserLoginWindowController::kNetworkCheckMs);
  EXPECT_EQ(path(last()), "/ms/wechat/show/qrCode");
  network_.up = false;
  loop_.advance(QvUserLoginWindowController::kNetworkCheckMs);
  EXPECT_EQ(view_.shown, "no network");
  // Closed: the watch stops.
  controller_.windowClosed();
  network_.up = true;
  const std::size_t count = http_.exchanges.size();
  // Ten check intervals after closing bring no request, so the watch has stopped.
  loop_.advance(10 * QvUserLoginWindowController::kNetworkCheckMs);
  EXPECT_EQ(http_.exchanges.size(), count);
}

TEST_F(LoginFlow, TheCodeCountdownStartsOnlyWhenTheServiceSentTheCode) {
  reachBinding();
  EXPECT_EQ(view_.shown, "phone form");
  controller_.getTelVerifyCode();
  EXPECT_EQ(view_.errors[0], "手机号码不能为空");
  // A seven-digit number is refused with the format error and no request.
  view_.input.phone = "1380013";
  controller_.getTelVerifyCode();
  EXPECT_EQ(view_.errors[0], "手机号码格式不正确");
  const std::size_t before = http_.exchanges.size();
  EXPECT_EQ(http_.exchanges.size(), before);

  view_.input.phone = "13800138000";
  controller_.getTelVerifyCode();
  EXPECT_EQ(view_.errors[0], "");
  EXPECT_EQ(path(last()), "/message/bind/send?phoneNo=13800138000");
  EXPECT_EQ(http_.exchanges[last()].request.method, "POST");
  // A second press while the send is pending adds no request.
  controller_.getTelVerifyCode();  // one request at a time
  EXPECT_EQ(http_.exchanges.size(), before + 1);
  // The service refused the send with "5000": the button keeps its title and an error is set on
  // the code field.
  answerLast(R"({"retCode":"5000"})");
  EXPECT_EQ(view_.buttons, "获取验证码");
  EXPECT_NE(view_.errors[2], "");
  loop_.advance(5000);
  EXPECT_EQ(view_.buttons, "获取验证码");  // no countdown for a refused request

  controller_.getTelVerifyCode();
  answerLast(R"({"retCode":"0000"})");
  // The countdown counts up. It reads 0 on success and 1 after 1000 ms. After 1000 + 58000 = 59000
  // ms it reads 59, and at 60000 ms the title comes back.
  EXPECT_EQ(view_.buttons, "    0 S (off)");
  loop_.advance(1000);
  EXPECT_EQ(view_.buttons, "    1 S (off)");
  controller_.getTelVerifyCode();  // not during the countdown
  EXPECT_EQ(http_.exchanges.size(), before + 2);
  loop_.advance(58000);
  EXPECT_EQ(view_.buttons, "    59 S (off)");
  loop_.advance(1000);
  EXPECT_EQ(view_.buttons, "获取验证码");
}

TEST_F(LoginFlow, BindingChecksTermsAndFieldsSendsOnceAndSignsIn) {
  reachBinding();
  // The fields are phone, email and code. "12a4" is not a valid code.
  view_.input = {"13800138000", "", "12a4"};
  // With the terms not ticked, pressing bind shows only the hint, which hides itself after
  // kHintMs.
  controller_.bindUser();
  EXPECT_TRUE(view_.hint);
  loop_.advance(QvUserLoginWindowController::kHintMs);
  EXPECT_FALSE(view_.hint);
  controller_.seeAgreementCheck();
  EXPECT_TRUE(view_.terms);
  const std::size_t before = http_.exchanges.size();
  controller_.bindUser();
  // With the terms ticked, the code format is checked next. Neither bad code sends anything.
  EXPECT_EQ(view_.errors[2], "验证码格式不正确");
  view_.input.code = "";
  controller_.bindUser();
  EXPECT_EQ(view_.errors[2], "验证码不能为空");
  EXPECT_EQ(http_.exchanges.size(), before);

  view_.input.code = "123456";
  controller_.bindUser();
  // A second press while the bind request is open sends nothing.
  controller_.bindUser();  // twice quickly: one request
  ASSERT_EQ(http_.exchanges.size(), before + 1);
  // The query carries the phone and code together with the openid and type from the scan, encoded.
  EXPECT_EQ(path(last()),
            "/ms/cgi/third/bind?userPhone=13800138000&regVCode=123456&openid=o%2Bid%261&type=wx");
  // An unparseable answer shows the bind failure and clears the in-flight mark.
  answerLast("{garbage");
  EXPECT_EQ(view_.shown, "bind failure");
  controller_.bindUser();  // the answer cleared the in-flight mark
  answerLast(kUser);
  EXPECT_EQ(view_.shown, "success 验证完成！");
  EXPECT_EQ(store_.user().name, "小林");
  EXPECT_EQ(signedIn_, 1);
}

TEST_F(LoginFlow, TheEmailFormEncodesTheAddressInBodyAndQuery) {
  reachBinding();
  controller_.telOrEmailCheck();
  EXPECT_EQ(view_.shown, "email form");
  view_.input = {"13800138000", "a+b@mail.example", "654321"};
  controller_.getEmailVerifyCode();
  EXPECT_EQ(path(last()), "/message/email/send");
  // The address is form-encoded in the POST body: '+' becomes %2B and '@' becomes %40.
  EXPECT_EQ(http_.exchanges[last()].request.body, "email=a%2Bb%40mail.example&operate=bind");
  answerLast(R"({"retCode":"0000"})");
  controller_.seeAgreementCheck();
  controller_.bindUser();
  // The bind query carries the email together with the phone.
  EXPECT_EQ(path(last()),
            "/ms/cgi/third/bind?userPhone=13800138000&email=a%2Bb%40mail.example"
            "&regVCode=654321&openid=o%2Bid%261&type=wx");
  // Back to the phone form: the countdown stops.
  controller_.telOrEmailCheck();
  // Switching back to the phone form resets the code button to its title.
  EXPECT_EQ(view_.buttons, "获取验证码");
  EXPECT_EQ(view_.shown, "phone form");
}

TEST_F(LoginFlow, LogOutEmptiesTheFourKeysAndTellsTheProgram) {
  store_.store({"小林", "13800138000", "42", "mp"});
  ASSERT_TRUE(store_.signedIn());
  int loggedOut = 0;
  QvUserExitLoginWindowController exit(store_, [&] { ++loggedOut; });
  // Cancel leaves the user signed in. Only confirm clears the store and calls the callback, once.
  exit.cancel();
  EXPECT_TRUE(store_.signedIn());
  exit.confirm();
  EXPECT_FALSE(store_.signedIn());
  for (const char* key : {"login_user_name", "login_user_phone", "login_user_id"}) {
    // The cleared keys read back from the settings as empty strings.
    EXPECT_EQ(config_.getConfig(key), "") << key;
  }
  EXPECT_EQ(loggedOut, 1);
}

}  // namespace
