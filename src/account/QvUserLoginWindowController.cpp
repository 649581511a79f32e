/*
 * Drives the QR sign-in window: it fetches a QR address from the service, downloads its image,
 * polls until the code is scanned, then looks the scanned account up and either signs in or shows
 * a binding form that asks for a phone or e-mail verification code. HTTP callbacks and the network
 * timer hold a lifetime watch, which the destructor ends first. resetFlow is the shared reset that
 * cancels timers and pending requests and sets kReset; each entry point then sets kReady, the only
 * state from which getQrcode proceeds.
 */
#include "account/QvUserLoginWindowController.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/FormEncoding.h"
#include "core/QvUtils.h"

namespace {

// Ten seconds, used both as connect and as idle timeout on the service requests and on the image
// download.
constexpr int64_t kTimeoutMs = 10000;
constexpr const char* kFormType = "application/x-www-form-urlencoded;charset=utf-8";
constexpr const char* kGetCode = "获取验证码";

// The answer's "retCode", or none when the body is not an object that has one.
std::optional<std::string> retCode(const platform::HttpResponse& response) {
  // A response whose ok() is false gives none without parsing the body, and so does a retCode that
  // is a number instead of a string.
  if (!response.ok()) return std::nullopt;
  const nlohmann::json doc = nlohmann::json::parse(response.body, nullptr, false);
  if (!doc.is_object() || !doc.contains("retCode") || !doc["retCode"].is_string()) {
    return std::nullopt;
  }
  return doc["retCode"].get<std::string>();
}

// With inner it reads body[outer][inner], without it body[outer]; a missing level or a non-string
// value gives "", so {"retData":{"id":7}} yields "" for ("retData", "id").
std::string member(const std::string& body, const char* outer, const char* inner = nullptr) {
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object() || !doc.contains(outer)) return "";
  // contains is checked above because operator[] on a const document needs the key to exist.
  const nlohmann::json& value = inner ? doc[outer] : doc;
  const char* name = inner ? inner : outer;
  if (!value.is_object() || !value.contains(name) || !value[name].is_string()) return "";
  return value[name].get<std::string>();
}

std::string enc(const std::string& value) {
  return FormEncoding::percentEncode(value);
}

}  // namespace

QvUserLoginWindowController::QvUserLoginWindowController(platform::Loop& mainLoop,
                                                         platform::HttpClient& http,
                                                         ServiceEndpoint service,
                                                         AccountStore& store,
                                                         std::function<void()> signedIn)
    : mainLoop_(mainLoop),
      http_(http),
      service_(std::move(service)),
      store_(store),
      signedIn_(std::move(signedIn)),
      pollCall_(mainLoop),
      qrTimeout_(mainLoop),
      countdown_(mainLoop),
      hintDismissal_(mainLoop) {}

// Ending the token first makes a reply already queued on the loop find its watch expired and do
// nothing.
QvUserLoginWindowController::~QvUserLoginWindowController() {
  alive_.end();
  networkTimer_.cancel();
  qrRequest_.cancel();
  pollRequest_.cancel();
}

std::optional<std::string> QvUserLoginWindowController::ticketOf(const std::string& qrUrl) {
  const std::size_t query = qrUrl.find('?');
  if (query == std::string::npos) return std::nullopt;
  std::string text = qrUrl.substr(query + 1);
  text = text.substr(0, text.find('#'));
  FormEncoding::Fields fields;
  if (!FormEncoding::decodeForm(text, fields)) return std::nullopt;
  for (const auto& [name, value] : fields) {
    if (name == "ticket" && !value.empty()) return value;
  }
  return std::nullopt;
}

void QvUserLoginWindowController::request(const std::string& method,
                                          const std::string& pathAndQuery, std::string body,
                                          Answer answer) {
  platform::HttpRequest r;
  r.method = method;
  r.url = service_.url(pathAndQuery);
  r.headers = {{"Accept", "application/json"}};
  // Only POST requests get the form content type.
  if (method == "POST") r.headers.emplace_back("Content-Type", kFormType);
  r.body = std::move(body);
  r.connectTimeoutMs = kTimeoutMs;
  r.idleTimeoutMs = kTimeoutMs;
  // The callback captures a watch and not the controller's ownership, so an answer arriving after
  // destruction is dropped.
  platform::LifetimeToken::Watch alive = alive_.watch();
  auto handle =
      http_.send(std::move(r), mainLoop_,
                 [alive, answer = std::move(answer)](const platform::HttpResponse& response) {
                   if (!alive.expired()) answer(response);
                 });
  // Polls and look-ups belong to the current QR code: a reset cancels them.
  (pathAndQuery.rfind("/ms/wechat/catch/", 0) == 0 ? pollRequest_ : qrRequest_) = handle;
}

// A second open while already open is ignored. The network timer starts even when offline, so that
// checkNetwork can start the QR flow once a connection appears.
void QvUserLoginWindowController::openWindow() {
  QvUtils::M_LOG("+++打开扫码窗口");
  if (isOpen_) return;
  isOpen_ = true;
  isNet_ = QvUtils::networkConnect();
  resetFlow();
  if (isNet_) {
    status_ = kReady;
    getQrcode();
  } else if (view_) {
    view_->showNoNetwork();
  }
  platform::LifetimeToken::Watch alive = alive_.watch();
  networkTimer_ = mainLoop_.repeat(kNetworkCheckMs, [this, alive] {
    if (!alive.expired()) checkNetwork();
  });
}

void QvUserLoginWindowController::windowClosed() {
  QvUtils::M_LOG("+++关闭扫码窗口+++");
  isOpen_ = false;
  resetFlow();
  networkTimer_.cancel();
}

void QvUserLoginWindowController::checkNetwork() {
  const bool reachable = QvUtils::networkConnect();
  // Only a change acts: losing the network shows the offline view without resetting the flow,
  // while regaining it restarts the flow with a fresh QR code.
  if (reachable == isNet_) return;
  isNet_ = reachable;
  if (!reachable) {
    if (view_) view_->showNoNetwork();
    return;
  }
  resetFlow();
  status_ = kReady;
  getQrcode();
}

// Timers and pending requests are cancelled before the ticket and ids are cleared, so no late poll
// or answer acts on the cleared state; stopCountdown also restores the code buttons.
void QvUserLoginWindowController::resetFlow() {
  pollCall_.cancel();
  qrTimeout_.cancel();
  hintDismissal_.cancel();
  stopCountdown();
  qrRequest_.cancel();
  pollRequest_.cancel();
  ticket_.clear();
  userID_.clear();
  wechatType_.clear();
  status_ = kReset;
  verifyType_ = 0;
  checkUserAgreement_ = false;
  isLogin_ = false;
  if (view_) view_->resetViews();
}

void QvUserLoginWindowController::resetQRCode() {
  // Ignored while the address or image is being fetched, since kFetching lasts until imageAnswered
  // or qrFailed, so repeated retry clicks start a single fetch.
  if (status_ == kFetching) return;
  resetFlow();
  status_ = kReady;
  getQrcode();
}

void QvUserLoginWindowController::getQrcode() {
  // Callers set kReady right after resetFlow, so a stray call in any other state does nothing.
  if (status_ != kReady) return;
  QvUtils::M_LOG("+++获取二维码");
  if (!QvUtils::networkConnect()) {
    status_ = kNoNetwork;
    if (view_) view_->showNoNetwork();
    return;
  }
  status_ = kFetching;
  request("GET", "/ms/wechat/show/qrCode", "",
          [this](const platform::HttpResponse& response) { qrAnswered(response); });
}

void QvUserLoginWindowController::qrAnswered(const platform::HttpResponse& response) {
  const std::optional<std::string> code = retCode(response);
  const std::string address = member(response.body, "retValue");
  const std::optional<std::string> ticket = ticketOf(address);
  // An absent retCode compares unequal to "0000", so an unreadable answer, a non-https address or
  // an address without a non-empty ticket all lead to the failure overlay.
  if (code != "0000" || !ticket || address.rfind("https://", 0) != 0) {
    QvUtils::M_LOG("QR code refused: " + (code ? "retCode " + *code : "unreadable answer"));
    return qrFailed(kImageFailed, "fail_icon", "二维码错误,");
  }
  ticket_ = *ticket;
  QvUtils::M_LOG("获取ticket++++" + address + " +++ " + ticket_);
  QvUtils::M_LOG("+++下载二维码图片");
  platform::HttpRequest r;
  r.url = address;
  r.connectTimeoutMs = kTimeoutMs;
  r.idleTimeoutMs = kTimeoutMs;
  // The image download is capped at 1 << 20 = 1048576 bytes.
  r.maxResponseBytes = 1 << 20;
  platform::LifetimeToken::Watch alive = alive_.watch();
  // The download replaces the address request in qrRequest_, so a reset cancels it as well.
  qrRequest_ =
      http_.send(std::move(r), mainLoop_, [this, alive](const platform::HttpResponse& image) {
        if (!alive.expired()) imageAnswered(image);
      });
}

void QvUserLoginWindowController::imageAnswered(const platform::HttpResponse& response) {
  // An empty body counts as a failure too; only a shown image starts the QR lifetime and the first
  // poll.
  if (!response.ok() || response.body.empty()) {
    return qrFailed(kImageFailed, "fail_icon", "二维码错误,");
  }
  status_ = kShown;
  if (view_) view_->showQrCode(std::vector<uint8_t>(response.body.begin(), response.body.end()));
  QvUtils::M_LOG("+++添加二维码超时处理");
  qrTimeout_.schedule(kQrLifetimeMs, [this] { qrTimedOut(); });
  pollCall_.schedule(kPollMs, [this] { poll(); });
}

void QvUserLoginWindowController::qrFailed(Status status, const std::string& icon,
                                           const std::string& text) {
  status_ = status;
  // Stopping the poll timer keeps a failed or expired code from being polled again.
  pollCall_.cancel();
  if (view_) view_->showQrFailure(icon, text);
}

void QvUserLoginWindowController::qrTimedOut() {
  QvUtils::M_LOG("+++二维码已超时");
  // With the poll request cancelled and the ticket cleared, a poll() still on its way returns at
  // its first check; the status becomes kExpired or kExpiredOffline by the network state at this
  // moment.
  pollRequest_.cancel();
  ticket_.clear();
  qrFailed(QvUtils::networkConnect() ? kExpired : kExpiredOffline, "waring_icon_2", "二维码超时,");
}

void QvUserLoginWindowController::poll() {
  // A cleared ticket or any state but kShown ends the poll chain; without network the poll is
  // rescheduled instead of sent, so the chain survives a short outage.
  if (ticket_.empty() || status_ != kShown) return;
  if (!QvUtils::networkConnect()) {
    pollCall_.schedule(kPollMs, [this] { poll(); });
    return;
  }
  // The ticket is percent-encoded so a character such as '&' cannot split the query; the path's
  // prefix files this request under pollRequest_.
  request("GET", "/ms/wechat/catch/scanEvent?gc=" + enc(ticket_), "",
          [this](const platform::HttpResponse& response) { pollAnswered(response); });
}

void QvUserLoginWindowController::pollAnswered(const platform::HttpResponse& response) {
  // An answer arriving after expiry, failure or a reset is ignored.
  if (status_ != kShown) return;
  const std::string id = member(response.body, "retData", "id");
  // Until the scan is seen, meaning no "0000" or no retData.id, the poll repeats every kPollMs.
  if (retCode(response) != "0000" || id.empty()) {
    pollCall_.schedule(kPollMs, [this] { poll(); });
    return;
  }
  userID_ = id;
  wechatType_ = member(response.body, "retData", "type");
  // No further poll is scheduled here, so polling ends; the look-up's path puts its handle in
  // qrRequest_.
  lookUp();
}

void QvUserLoginWindowController::lookUp() {
  request("GET",
          "/asymmetric/third/check/bind/userinfo/client?openid=" + enc(userID_) +
              "&type=" + enc(wechatType_),
          "", [this](const platform::HttpResponse& response) { lookupAnswered(response); });
}

void QvUserLoginWindowController::lookupAnswered(const platform::HttpResponse& response) {
  const std::optional<std::string> code = retCode(response);
  const std::optional<AccountUser> user = AccountStore::fromRetData(response.body);
  // A "0000" answer signs in only with a readable user; a "0000" without one falls through to the
  // failure overlay below.
  if (code == "0000" && user) return signIn(*user, "登录成功！", "登录成功");
  // "2222" opens the binding form: the QR timeout is cancelled so the form stays up, and kBinding
  // is the state bindUser requires.
  if (code == "2222") {
    QvUtils::M_LOG("+++账号未绑定，显示绑定表单");
    status_ = kBinding;
    qrTimeout_.cancel();
    verifyType_ = 0;
    checkUserAgreement_ = false;
    if (view_) {
      view_->showBindForm(false);
      view_->setCodeButtons(kGetCode, true);
      view_->setTermsTicked(false);
    }
    return;
  }
  // Any other readable retCode without a transport error, for example "1111", returns leaving the
  // view as it is, with polling already stopped.
  if (code && response.error == platform::HttpError::None && code != "0000") return;
  // Failed, or an answer that cannot be read: the user must see it and may retry.
  qrTimeout_.cancel();
  qrFailed(kLookupFailed, "fail_icon", " 登录失败,");
}

void QvUserLoginWindowController::signIn(const AccountUser& user, const std::string& text,
                                         const std::string& log) {
  // The user is stored before the callback runs, so a listener reading the account store sees the
  // new user.
  store_.store(user);
  status_ = kSignedIn;
  qrTimeout_.cancel();
  pollCall_.cancel();
  stopCountdown();
  if (view_) view_->showSuccess(text);
  QvUtils::M_LOG(log);
  QvUtils::sendLog(16, QvUtils::getSystemTime(), log);
  if (signedIn_) signedIn_();
}

bool QvUserLoginWindowController::validPhone() {
  // Without a view the phone reads as empty, so the check fails.
  const std::string phone = view_ ? view_->bindInput().phone : "";
  // Emptiness is tested before the format; an empty error string hides the field's error line.
  const std::string error = phone.empty()                     ? "手机号码不能为空"
                            : !QvUtils::telephoneCheck(phone) ? "手机号码格式不正确"
                                                              : "";
  if (view_) view_->setFieldError(LoginView::Field::phone, error);
  return error.empty();
}

bool QvUserLoginWindowController::validEmail() {
  const std::string email = view_ ? view_->bindInput().email : "";
  const std::string error = email.empty()                 ? "邮箱地址不能为空"
                            : !QvUtils::emailCheck(email) ? "邮箱地址格式不正确"
                                                          : "";
  if (view_) view_->setFieldError(LoginView::Field::email, error);
  return error.empty();
}

void QvUserLoginWindowController::getTelVerifyCode() {
  // No second request while one is out or while the countdown runs; validating the phone also
  // updates its error line.
  if (!view_ || codeRequested_ || countdown_.isPending() || !validPhone()) return;
  sendCode("/message/bind/send?phoneNo=" + enc(view_->bindInput().phone), "");
}

void QvUserLoginWindowController::getEmailVerifyCode() {
  // Short-circuiting means a bad phone stops the check before the e-mail is looked at, so only the
  // phone's error line changes.
  if (!view_ || codeRequested_ || countdown_.isPending() || !validPhone() || !validEmail()) return;
  sendCode("/message/email/send",
           FormEncoding::encodeForm({{"email", view_->bindInput().email}, {"operate", "bind"}}));
}

void QvUserLoginWindowController::sendCode(const std::string& pathAndQuery, std::string body) {
  // codeRequested_ blocks further requests until codeAnswered; view_ is used untested because both
  // callers have checked it.
  codeRequested_ = true;
  view_->setCodeButtons(kGetCode, false);
  request("POST", pathAndQuery, std::move(body),
          [this](const platform::HttpResponse& response) { codeAnswered(response); });
}

void QvUserLoginWindowController::codeAnswered(const platform::HttpResponse& response) {
  codeRequested_ = false;
  if (retCode(response) != "0000") {
    // No code is on its way: the user may ask again at once.
    if (view_) {
      view_->setCodeButtons(kGetCode, true);
      view_->setFieldError(LoginView::Field::code, "验证码发送失败，请稍后重试");
    }
    return;
  }
  // The countdown starts by showing 0 and ticks once a second.
  verifycodeTime_ = 0;
  if (view_) view_->setCodeButtons("    0 S", false);
  countdown_.schedule(1000, [this] { tick(); });
}

void QvUserLoginWindowController::tick() {
  // The shown values run from 0 up to kCountdownSeconds - 1: with a count of 3 the button shows 0,
  // 1, 2, then the next tick restores the title and enables the buttons.
  if (verifycodeTime_ + 1 >= kCountdownSeconds) return stopCountdown();
  ++verifycodeTime_;
  if (view_) view_->setCodeButtons("    " + std::to_string(verifycodeTime_) + " S", false);
  countdown_.schedule(1000, [this] { tick(); });
}

void QvUserLoginWindowController::stopCountdown() {
  countdown_.cancel();
  verifycodeTime_ = 0;
  if (view_) view_->setCodeButtons(kGetCode, true);
}

void QvUserLoginWindowController::telOrEmailCheck() {
  // Toggles between 0, phone only, and 1, phone and e-mail; stopping the countdown lets a code be
  // requested again in the new mode.
  verifyType_ = verifyType_ == 0 ? 1 : 0;
  stopCountdown();
  if (view_) view_->showBindForm(verifyType_ == 1);
}

void QvUserLoginWindowController::seeAgreementCheck() {
  checkUserAgreement_ = !checkUserAgreement_;
  if (view_) view_->setTermsTicked(checkUserAgreement_);
  if (checkUserAgreement_ && view_) view_->showTermsHint(false);
}

void QvUserLoginWindowController::bindUser() {
  if (!view_ || status_ != kBinding) return;
  // Unticked terms only show the hint, hidden again after kHintMs.
  if (!checkUserAgreement_) {
    view_->showTermsHint(true);
    hintDismissal_.schedule(kHintMs, [this] {
      if (view_) view_->showTermsHint(false);
    });
    return;
  }
  // The e-mail is validated only in mode 1.
  if (!validPhone() || (verifyType_ == 1 && !validEmail())) return;
  const LoginView::BindInput input = view_->bindInput();
  const std::string codeError = input.code.empty()                  ? "验证码不能为空"
                                : !QvUtils::numberCheck(input.code) ? "验证码格式不正确"
                                                                    : "";
  view_->setFieldError(LoginView::Field::code, codeError);
  // isLogin_ keeps a second click from sending another bind while one is out; bindAnswered clears
  // it.
  if (!codeError.empty() || isLogin_) return;
  isLogin_ = true;
  std::string query = "/ms/cgi/third/bind?userPhone=" + enc(input.phone);
  if (verifyType_ == 1) query += "&email=" + enc(input.email);
  // Every value is percent-encoded; openid and type are the ones taken from the poll answer.
  query += "&regVCode=" + enc(input.code) + "&openid=" + enc(userID_) + "&type=" + enc(wechatType_);
  request("POST", query, "",
          [this](const platform::HttpResponse& response) { bindAnswered(response); });
}

void QvUserLoginWindowController::bindAnswered(const platform::HttpResponse& response) {
  isLogin_ = false;
  const std::optional<AccountUser> user = AccountStore::fromRetData(response.body);
  // Success needs "0000" and a readable user; anything else shows the bind failure while the
  // status stays kBinding, so the form can be sent again.
  if (retCode(response) == "0000" && user) return signIn(*user, "验证完成！", "绑定并登录成功");
  if (view_) view_->showBindFailure();
}
