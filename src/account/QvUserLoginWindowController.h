#pragma once

#include <functional>
#include <optional>
#include <string>

#include "account/AccountStore.h"
#include "account/LoginView.h"
#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "platform/TimerHandle.h"

// The login window's logic: the WeChat QR login (the code is fetched, shown and polled every
// second after the previous answer, for at most 300 seconds), the binding of an identity that has
// no account yet by phone (or phone and e-mail) with a verification code, and the network watch.
// Every value in a query or body is percent-encoded; the ticket is the QR address's "ticket"
// parameter; the 60-second countdown starts only after the service accepted the code request;
// an answer that cannot be read shows the failure view.
//
// What runs where: everything on the main loop; answers come back to it from the HTTP client.
class QvUserLoginWindowController {
 public:
  enum Status {
    kReset = 0,
    kReady = 1,
    kFetching = 2,
    kNoNetwork = 3,
    kImageFailed = 4,
    kShown = 5,
    kExpired = 6,
    kExpiredOffline = 7,
    kLookupFailed = 8,
    kSignedIn = 9,
    kBinding = 10,
  };
  static constexpr int64_t kPollMs = 1000;
  static constexpr int64_t kQrLifetimeMs = 300000;
  static constexpr int64_t kNetworkCheckMs = 2000;
  static constexpr int kCountdownSeconds = 60;
  static constexpr int64_t kHintMs = 5000;

  // signedIn is called after the user was stored (it posts "login_success").
  QvUserLoginWindowController(platform::Loop& mainLoop, platform::HttpClient& http,
                              ServiceEndpoint service, AccountStore& store,
                              std::function<void()> signedIn);
  ~QvUserLoginWindowController();
  QvUserLoginWindowController(const QvUserLoginWindowController&) = delete;
  QvUserLoginWindowController& operator=(const QvUserLoginWindowController&) = delete;

  void setView(LoginView* view) { view_ = view; }

  void openWindow();
  // The window closed: everything stops and resets.
  void windowClosed();
  void resetQRCode();
  void getTelVerifyCode();
  void getEmailVerifyCode();
  void telOrEmailCheck();
  void seeAgreementCheck();
  void bindUser();

  Status status() const { return status_; }
  bool isOpen() const { return isOpen_; }
  const std::string& ticket() const { return ticket_; }
  bool emailMode() const { return verifyType_ == 1; }

  // The ticket of a QR address: its "ticket" query parameter, decoded; none without one.
  static std::optional<std::string> ticketOf(const std::string& qrUrl);

 private:
  using Answer = std::function<void(const platform::HttpResponse&)>;
  void request(const std::string& method, const std::string& pathAndQuery, std::string body,
               Answer answer);
  void resetFlow();
  void checkNetwork();
  void getQrcode();
  void qrAnswered(const platform::HttpResponse& response);
  void imageAnswered(const platform::HttpResponse& response);
  void qrFailed(Status status, const std::string& icon, const std::string& text);
  void qrTimedOut();
  void poll();
  void pollAnswered(const platform::HttpResponse& response);
  void lookUp();
  void lookupAnswered(const platform::HttpResponse& response);
  void signIn(const AccountUser& user, const std::string& text, const std::string& log);
  bool validPhone();
  bool validEmail();
  void sendCode(const std::string& pathAndQuery, std::string body);
  void codeAnswered(const platform::HttpResponse& response);
  void tick();
  void stopCountdown();
  void bindAnswered(const platform::HttpResponse& response);

  platform::Loop& mainLoop_;
  platform::HttpClient& http_;
  ServiceEndpoint service_;
  AccountStore& store_;
  std::function<void()> signedIn_;
  LoginView* view_ = nullptr;

  Status status_ = kReset;
  bool isOpen_ = false;
  bool isNet_ = false;
  std::string ticket_;
  std::string userID_;
  std::string wechatType_;
  int verifyType_ = 0;
  int verifycodeTime_ = 0;
  bool checkUserAgreement_ = false;
  bool isLogin_ = false;
  bool codeRequested_ = false;

  platform::TimerHandle networkTimer_;
  platform::DelayedCall pollCall_;
  platform::DelayedCall qrTimeout_;
  platform::DelayedCall countdown_;
  platform::DelayedCall hintDismissal_;
  platform::HttpRequestHandle qrRequest_;
  platform::HttpRequestHandle pollRequest_;
  platform::LifetimeToken alive_;
};
