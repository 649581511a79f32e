/*
 * Provides the fixed-size user tab pinned to the top-right corner of the main window, and the
 * logout confirmation window. The tab shows an icon, a name and, when signed in, a logout button;
 * clicks go to delegate callbacks. It watches its parent's resize events to keep its corner
 * position. The confirmation window is top-level, owned by its wrapper, and hides itself before
 * running the chosen callback.
 */
#include "account/ui/QvUserTab.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "platform/qt/QtWindowFocus.h"

namespace {
constexpr int kWidth = 200;
constexpr int kHeight = 30;
constexpr int kMargin = 12;
}  // namespace

QvUserTab::QvUserTab(Delegate delegate, QWidget* mainWindow)
    : QWidget(mainWindow), delegate_(std::move(delegate)) {
  setObjectName("userTab");
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addStretch();
  icon_ = new QLabel(this);
  row->addWidget(icon_);
  name_ = new QLabel(this);
  name_->setObjectName("userTabName");
  QPalette palette = name_->palette();
  palette.setColor(QPalette::WindowText, Artwork::color("text_color"));
  name_->setPalette(palette);
  row->addWidget(name_);
  logout_ = new QPushButton("退出", this);
  logout_->setObjectName("userTabLogout");
  logout_->setFixedSize(40, 24);
  logout_->setStyleSheet(
      "QPushButton{background:transparent;border:1px solid " + Artwork::color("line_color").name() +
      ";border-radius:4px;color:" + Artwork::color("sub_text_color").name() + ";}");
  QObject::connect(logout_, &QPushButton::clicked, [this] {
    if (delegate_.userLogout) delegate_.userLogout();
  });
  row->addWidget(logout_);
  // Starts in the signed-out look: header icon, "用户登录", no logout button.
  setUserName("", 0);
  place();
  raise();
  // Watching the parent lets the tab follow window resizes without the main window knowing about
  // it.
  mainWindow->installEventFilter(this);
}

bool QvUserTab::eventFilter(QObject* watched, QEvent* event) {
  // Events are only observed, never consumed; the base result lets them reach the main window as
  // usual.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void QvUserTab::setUserName(const std::string& name, int type) {
  // Any nonzero type counts as signed in; a signed-in user with an empty name shows "Quorvel用户".
  signedIn_ = type != 0;
  icon_->setPixmap(Artwork::pixmap(signedIn_ ? "AppIcon" : "header_icon", 22));
  name_->setText(!signedIn_     ? "用户登录"
                 : name.empty() ? "Quorvel用户"
                                : QString::fromStdString(name));
  logout_->setVisible(signedIn_);
}

void QvUserTab::place() {
  // Keeps a 12-pixel right margin; for a 1000-pixel-wide window the tab goes to x = 1000 - 200 -
  // 12 = 788, y = 10.
  if (QWidget* window = parentWidget()) move(window->width() - kWidth - kMargin, 10);
  raise();
}

void QvUserTab::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts as a click only if it lands inside the tab, so a press that is dragged off it
  // does nothing.
  if (rect().contains(event->position().toPoint()) && delegate_.userClick) delegate_.userClick();
}

QvUserExitLoginWindow::QvUserExitLoginWindow(std::function<void()> confirm,
                                             std::function<void()> cancel)
    : window_(new QWidget) {
  window_->setObjectName("logoutWindow");
  window_->setWindowTitle("退出登录");
  window_->setFixedSize(300, 150);
  window_->setAutoFillBackground(true);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, Artwork::color("window_color"));
  window_->setPalette(palette);
  auto* text = new QLabel("确定退出登录吗？", window_);
  QFont font = text->font();
  font.setPixelSize(15);
  text->setFont(font);
  text->setAlignment(Qt::AlignCenter);
  text->setGeometry(0, 30, 300, 30);
  auto* no = new QPushButton("取消", window_);
  no->setObjectName("logoutCancel");
  no->setGeometry(40, 92, 100, 32);
  auto* yes = new QPushButton("确定", window_);
  yes->setObjectName("logoutConfirm");
  yes->setGeometry(160, 92, 100, 32);
  yes->setStyleSheet("QPushButton{background:" + Artwork::color("accent_color").name() +
                     ";color:white;border:none;border-radius:4px;}");
  // The window hides before the callback runs, so a callback that shows other windows finds this
  // one already gone.
  QObject::connect(no, &QPushButton::clicked, [this, cancel = std::move(cancel)] {
    window_->hide();
    cancel();
  });
  QObject::connect(yes, &QPushButton::clicked, [this, confirm = std::move(confirm)] {
    window_->hide();
    confirm();
  });
}

QvUserExitLoginWindow::~QvUserExitLoginWindow() {
  delete window_;
}

void QvUserExitLoginWindow::show() {
  // Unlike the login window, this one is re-centred on every show.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window_->move(screen->availableGeometry().center() - window_->rect().center());
  }
  platform::bringToFront(window_);
}
