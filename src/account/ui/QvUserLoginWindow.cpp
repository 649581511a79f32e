/*
 * Builds the login window in code and draws whatever state the controller asks for. Every widget
 * is a direct child of one top-level frame and sits at a fixed rectangle. Each show method first
 * hides that frame's children, then shows only its own set, so views never overlap. Button clicks
 * and the window's close go straight to the controller. The controller's status decides what the
 * shared result button does.
 */
#include "account/ui/QvUserLoginWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "account/QvUserLoginWindowController.h"
#include "core/ui/Artwork.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

// Fixed frame size in pixels. The QR square, the form rows and the result views are all positioned
// against these numbers.
constexpr int kWidth = 400;
constexpr int kHeight = 480;
constexpr int kQrSide = 220;

// Tells the controller when the user closes the window.
class LoginFrame final : public QWidget {
 public:
  explicit LoginFrame(std::function<void()> closed) : closed_(std::move(closed)) {}

 protected:
  // Closing the frame by any means, including the result button's close(), reaches the controller
  // here before the close is accepted.
  void closeEvent(QCloseEvent* event) override {
    closed_();
    event->accept();
  }

 private:
  std::function<void()> closed_;
};

}  // namespace

QvUserLoginWindow::QvUserLoginWindow(QvUserLoginWindowController& controller)
    : controller_(controller),
      window_(new LoginFrame([&controller] { controller.windowClosed(); })) {
  build();
  controller_.setView(this);
}

QvUserLoginWindow::~QvUserLoginWindow() {
  // Detaches first, so the controller keeps no pointer to this view once it is destroyed.
  controller_.setView(nullptr);
  // Deleting the parentless frame also deletes every child widget; the QPointer is null if the
  // frame is already gone, and deleting null does nothing.
  delete window_.data();
}

// Creates a label parented to the frame, which then owns it. It sets the font's pixel size, the
// text colour from the named artwork colour and an absolute geometry.
QLabel* QvUserLoginWindow::label(const QString& text, int pixels, const char* colour, QRect at) {
  auto* l = new QLabel(text, window_);
  QFont font = l->font();
  font.setPixelSize(pixels);
  l->setFont(font);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, Artwork::color(colour));
  l->setPalette(palette);
  l->setGeometry(at);
  return l;
}

QPushButton* QvUserLoginWindow::button(const QString& text, bool primary, QRect at) {
  auto* b = new QPushButton(text, window_);
  b->setGeometry(at);
  b->setCursor(Qt::PointingHandCursor);
  const QString accent = Artwork::color("accent_color").name();
  // Primary buttons are filled with the accent colour; the others are text-only in the accent
  // colour. Both define a disabled look, which shows while setCodeButtons keeps the code button
  // disabled.
  b->setStyleSheet(primary ? "QPushButton{background:" + accent +
                                 ";color:white;border:none;border-radius:4px;font-size:14px;}"
                                 "QPushButton:disabled{background:#a9bdf8;}"
                           : "QPushButton{background:transparent;color:" + accent +
                                 ";border:none;font-size:13px;}"
                                 "QPushButton:disabled{color:#9aa0aa;}");
  return b;
}

QLineEdit* QvUserLoginWindow::edit(const QString& placeholder, QRect at) {
  auto* e = new QLineEdit(window_);
  e->setPlaceholderText(placeholder);
  e->setGeometry(at);
  e->setStyleSheet("QLineEdit{background:white;border:1px solid " +
                   Artwork::color("line_color").name() +
                   ";border-radius:4px;padding:0 10px;font-size:14px;}");
  return e;
}

void QvUserLoginWindow::build() {
  window_->setObjectName("loginWindow");
  window_->setWindowTitle("Tessaly 登录");
  window_->setFixedSize(kWidth, kHeight);
  window_->setAutoFillBackground(true);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, Artwork::color("window_color"));
  window_->setPalette(palette);
  title_ = label("微信扫码登录", 20, "text_color", QRect(0, 24, kWidth, 30));
  title_->setAlignment(Qt::AlignHCenter);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  buildQr();
  buildForm();
  buildResults();
  // Runs last so the window starts with only the title visible, whatever the build steps showed.
  resetViews();
}

void QvUserLoginWindow::buildQr() {
  // Centres the square horizontally: x = (400 - 220) / 2 = 90, spanning y 80 to 300; the caption
  // below it starts at y 316.
  const QRect square((kWidth - kQrSide) / 2, 80, kQrSide, kQrSide);
  qr_ = label("", 12, "text_color", square);
  qr_->setObjectName("loginQr");
  qr_->setAlignment(Qt::AlignCenter);
  qr_->setStyleSheet("background:white;border:1px solid #e3e5ea;border-radius:6px;");
  qrCaption_ =
      label("请使用微信扫一扫登录 Tessaly", 13, "sub_text_color", QRect(0, 316, kWidth, 20));
  qrCaption_->setAlignment(Qt::AlignHCenter);
  // The failure icon (y 130), text (y 186) and retry button (y 212) all fall inside the QR square,
  // so they draw over the blank code.
  overlayIcon_ = label("", 12, "text_color", QRect((kWidth - 48) / 2, 130, 48, 48));
  overlayText_ = label("", 14, "text_color", QRect(square.x(), 186, kQrSide, 22));
  overlayText_->setObjectName("loginQrFailure");
  overlayText_->setAlignment(Qt::AlignHCenter);
  retry_ = button("刷新重试", false, QRect((kWidth - 100) / 2, 212, 100, 28));
  retry_->setObjectName("loginRetry");
  QObject::connect(retry_, &QPushButton::clicked, [this] { controller_.resetQRCode(); });
  noNetIcon_ = label("", 12, "text_color", QRect((kWidth - 64) / 2, 140, 64, 64));
  noNetIcon_->setPixmap(Artwork::pixmap("no_net_icon", 64));
  noNetText_ =
      label("当前网络已断开请检查或者稍后重试！", 14, "sub_text_color", QRect(0, 220, kWidth, 22));
  noNetText_->setAlignment(Qt::AlignHCenter);
}

void QvUserLoginWindow::buildForm() {
  // The email field and the code row share y 152, and their error lines share y 192; showBindForm
  // shows one or the other and shifts the lower rows.
  phone_ = edit("请输入手机号码", QRect(50, 90, 300, 38));
  phone_->setObjectName("bindPhone");
  phoneError_ = label("", 12, "text_color", QRect(52, 130, 296, 18));
  email_ = edit("请输入邮箱地址", QRect(50, 152, 300, 38));
  email_->setObjectName("bindEmail");
  emailError_ = label("", 12, "text_color", QRect(52, 192, 296, 18));
  code_ = edit("请输入验证码", QRect(50, 152, 186, 38));
  code_->setObjectName("bindCode");
  getCode_ = button("获取验证码", false, QRect(240, 152, 110, 38));
  getCode_->setObjectName("bindGetCode");
  codeError_ = label("", 12, "text_color", QRect(52, 192, 296, 18));
  switchMode_ = button("收不到验证码，使用邮箱验证？", false, QRect(50, 214, 300, 22));
  switchMode_->setObjectName("bindSwitch");
  terms_ = new QCheckBox("我已阅读并同意", window_);
  terms_->setObjectName("bindTerms");
  terms_->setGeometry(50, 246, 112, 24);
  termsLink_ = button("《Quorvel服务条款》", false, QRect(158, 246, 150, 24));
  termsLink_->setObjectName("bindTermsLink");
  termsLink_->setStyleSheet(termsLink_->styleSheet() + "QPushButton{text-align:left;}");
  QObject::connect(termsLink_, &QPushButton::clicked, [this] {
    if (openTerms_) openTerms_();
  });
  hint_ = label("请阅读并同意《Quorvel服务条款》", 12, "text_color", QRect(52, 272, 296, 18));
  bind_ = button("绑定并登录", true, QRect(50, 300, 300, 42));
  bind_->setObjectName("bindButton");
  // Field errors and the terms hint share one red colour, set after the labels were built.
  for (QLabel* error : {phoneError_, emailError_, codeError_, hint_}) {
    error->setStyleSheet("color:#dc5b78;");
  }
  QObject::connect(getCode_, &QPushButton::clicked, [this] {
    // The view remembers which mode it last drew and picks the matching request.
    emailMode_ ? controller_.getEmailVerifyCode() : controller_.getTelVerifyCode();
  });
  QObject::connect(switchMode_, &QPushButton::clicked, [this] { controller_.telOrEmailCheck(); });
  // The controller owns the ticked state; the box only reports the click.
  QObject::connect(terms_, &QCheckBox::clicked, [this] {
    // QCheckBox::clicked fires after the box has already toggled, so this flips it back; the box
    // changes only when the controller calls setTermsTicked.
    terms_->setChecked(!terms_->isChecked());
    controller_.seeAgreementCheck();
  });
  QObject::connect(bind_, &QPushButton::clicked, [this] { controller_.bindUser(); });
}

void QvUserLoginWindow::buildResults() {
  resultIcon_ = label("", 12, "text_color", QRect((kWidth - 64) / 2, 130, 64, 64));
  resultText_ = label("", 18, "text_color", QRect(0, 214, kWidth, 28));
  resultText_->setObjectName("loginResult");
  resultText_->setAlignment(Qt::AlignHCenter);
  resultButton_ = button("关闭", true, QRect((kWidth - 120) / 2, 270, 120, 38));
  resultButton_->setObjectName("loginResultButton");
  QObject::connect(resultButton_, &QPushButton::clicked, [this] {
    // After a sign-in the button closes the frame, which also tells the controller through
    // closeEvent; any other status returns to the form in its last mode.
    if (controller_.status() == QvUserLoginWindowController::kSignedIn) {
      window_->close();
    } else {
      showBindForm(emailMode_);  // "请重试": back to the form, fields kept
    }
  });
}

void QvUserLoginWindow::open() {
  // Only a hidden window is centred, so one already open keeps where the user put it; either way
  // it is raised and the controller's flow starts.
  if (!window_->isVisible()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
  }
  platform::bringToFront(window_);
  controller_.openWindow();
}

void QvUserLoginWindow::resetViews() {
  // Enough to hide everything, because every widget was created with the frame as parent.
  for (QWidget* w : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->hide();
  }
  title_->setText("微信扫码登录");
  title_->show();
  qr_->clear();
  // Clears typed input, error lines, the tick and the code button text, and returns to phone mode
  // for the next attempt.
  for (QLineEdit* e : {phone_, email_, code_}) e->clear();
  for (QLabel* l : {phoneError_, emailError_, codeError_}) l->clear();
  terms_->setChecked(false);
  getCode_->setText("获取验证码");
  emailMode_ = false;
}

void QvUserLoginWindow::showNoNetwork() {
  resetViews();
  noNetIcon_->show();
  noNetText_->show();
}

void QvUserLoginWindow::showQrCode(const std::vector<uint8_t>& image) {
  QImage picture;
  // If the bytes are not a readable image, picture stays null rather than failing.
  picture.loadFromData(image.data(), static_cast<int>(image.size()));
  for (QWidget* w : std::initializer_list<QWidget*>{noNetIcon_, noNetText_, overlayIcon_,
                                                    overlayText_, retry_}) {
    w->hide();
  }
  // Scaled to 208 x 208, leaving a 6-pixel border inside the 220 square, with the aspect ratio
  // kept.
  qr_->setPixmap(
      QPixmap::fromImage(picture).scaled(kQrSide - 12, kQrSide - 12, Qt::KeepAspectRatio));
  // Setting text on a QLabel replaces its pixmap, so an unreadable image shows this message
  // instead.
  if (picture.isNull()) qr_->setText("二维码图片无法显示");
  qr_->show();
  qrCaption_->show();
}

void QvUserLoginWindow::showQrFailure(const std::string& icon, const std::string& text) {
  qr_->clear();
  qr_->show();
  qrCaption_->show();
  overlayIcon_->setPixmap(Artwork::pixmap(QString::fromStdString(icon), 48));
  overlayText_->setText(QString::fromStdString(text));
  // Raising keeps the overlay above the cleared QR label no matter which was shown last.
  for (QWidget* w : std::initializer_list<QWidget*>{overlayIcon_, overlayText_, retry_}) {
    w->show();
    w->raise();
  }
}

void QvUserLoginWindow::showBindForm(bool emailMode) {
  emailMode_ = emailMode;
  for (QWidget* w : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->hide();
  }
  title_->setText(emailMode ? "绑定手机号和邮箱" : "绑定手机号");
  title_->show();
  // In email mode the email row takes 62 pixels. Each row below moves down by that much: the code
  // row goes from 152 to 214, and the bind button from 300 to 362, ending at 404, inside the 480
  // height.
  const int shift = emailMode ? 62 : 0;
  email_->setVisible(emailMode);
  emailError_->setVisible(emailMode);
  code_->move(50, 152 + shift);
  getCode_->move(240, 152 + shift);
  codeError_->move(52, 192 + shift);
  switchMode_->move(50, 214 + shift);
  switchMode_->setText(emailMode ? "前往手机号验证" : "收不到验证码，使用邮箱验证？");
  terms_->move(50, 246 + shift);
  termsLink_->move(158, 246 + shift);
  hint_->move(52, 272 + shift);
  bind_->move(50, 300 + shift);
  // The terms hint is left hidden here; only showTermsHint shows it.
  for (QWidget* w :
       std::initializer_list<QWidget*>{phone_, phoneError_, code_, getCode_, codeError_,
                                       switchMode_, terms_, termsLink_, bind_}) {
    w->show();
  }
}

// Same result widgets as the failure view; the button label differs, and its action depends on the
// controller's status.
void QvUserLoginWindow::showSuccess(const std::string& text) {
  for (QWidget* w : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->hide();
  }
  resultIcon_->setPixmap(Artwork::pixmap("success_icon", 64));
  resultText_->setText(QString::fromStdString(text));
  resultButton_->setText("完成");
  for (QWidget* w : std::initializer_list<QWidget*>{resultIcon_, resultText_, resultButton_}) {
    w->show();
  }
}

void QvUserLoginWindow::showBindFailure() {
  for (QWidget* w : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->hide();
  }
  resultIcon_->setPixmap(Artwork::pixmap("fail_icon", 64));
  resultText_->setText("验证失败，请重试");
  resultButton_->setText("重试");
  for (QWidget* w : std::initializer_list<QWidget*>{resultIcon_, resultText_, resultButton_}) {
    w->show();
  }
}

void QvUserLoginWindow::setFieldError(Field field, const std::string& text) {
  // Any field other than phone or email writes to the code error line.
  QLabel* line = field == Field::phone   ? phoneError_
                 : field == Field::email ? emailError_
                                         : codeError_;
  line->setText(QString::fromStdString(text));
}

void QvUserLoginWindow::setCodeButtons(const std::string& title, bool enabled) {
  getCode_->setText(QString::fromStdString(title));
  getCode_->setEnabled(enabled);
}

void QvUserLoginWindow::setTermsTicked(bool ticked) {
  terms_->setChecked(ticked);
}

void QvUserLoginWindow::showTermsHint(bool shown) {
  hint_->setVisible(shown);
}

// Whitespace is trimmed from each field before the controller checks it.
LoginView::BindInput QvUserLoginWindow::bindInput() const {
  return {phone_->text().trimmed().toStdString(), email_->text().trimmed().toStdString(),
          code_->text().trimmed().toStdString()};
}
