/*
 * Builds the update prompt as a top-level, always-on-top window that never takes focus. It holds
 * the icon, a bold message, a hint and two buttons, each reporting its tag through the one
 * callback. showVersionUpdate sets the message, centres the fixed 360 x 168 window on the main
 * window's screen and shows it without activating it. hide only hides, so the same window serves
 * later prompts.
 */
#include "update/ui/QvVersionUpdateWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

// The primary button is filled with the accent colour and has white text. The other is white, with
// a text-coloured label and a line-coloured border.
QPushButton* button(const QString& title, const QString& name, bool primary, QWidget* parent) {
  auto* b = new QPushButton(title, parent);
  b->setObjectName(name);
  b->setFixedSize(96, 32);
  b->setCursor(Qt::PointingHandCursor);
  const QString accent = Artwork::color("accent_color").name();
  b->setStyleSheet(
      primary ? "QPushButton{background:" + accent + ";color:white;border:none;border-radius:4px;}"
              : "QPushButton{background:white;color:" + Artwork::color("text_color").name() +
                    ";border:1px solid " + Artwork::color("line_color").name() +
                    ";border-radius:4px;}");
  return b;
}

}  // namespace

QvVersionUpdateWindow::QvVersionUpdateWindow(std::function<QWidget*()> mainWindow,
                                             std::function<void(int tag)> buttonClick)
    : mainWindow_(std::move(mainWindow)),
      window_(new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)) {
  platform::neverTakeFocus(window_);
  window_->setObjectName("versionUpdateWindow");
  window_->setWindowTitle("Tessaly 更新");
  window_->setFixedSize(360, 168);
  window_->setAutoFillBackground(true);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, Artwork::color("window_color"));
  window_->setPalette(palette);

  auto* column = new QVBoxLayout(window_);
  column->setContentsMargins(24, 20, 24, 20);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(window_);
  icon->setPixmap(Artwork::pixmap("AppIcon", 48));
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addSpacing(12);
  auto* texts = new QVBoxLayout;
  message_ = new QLabel(window_);
  message_->setObjectName("updateMessage");
  QFont font = message_->font();
  font.setPixelSize(14);
  font.setBold(true);
  message_->setFont(font);
  texts->addWidget(message_);
  auto* hint = new QLabel("下载后用系统的软件安装器打开，安装前 Tessaly 会退出。", window_);
  hint->setWordWrap(true);
  QPalette sub = hint->palette();
  sub.setColor(QPalette::WindowText, Artwork::color("sub_text_color"));
  hint->setPalette(sub);
  texts->addWidget(hint);
  top->addLayout(texts, 1);
  column->addLayout(top);
  column->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* cancel = button("取消", "updateCancel", false, window_);
  QPushButton* enter = button("立即更新", "updateEnter", true, window_);
  buttons->addWidget(cancel);
  buttons->addSpacing(12);
  buttons->addWidget(enter);
  column->addLayout(buttons);
  // The cancel handler copies buttonClick and the next line moves it, so the order matters. If the
  // two lines were swapped, cancel would hold a moved-from function.
  QObject::connect(cancel, &QPushButton::clicked, [buttonClick] { buttonClick(0); });
  QObject::connect(enter, &QPushButton::clicked, [click = std::move(buttonClick)] { click(1); });
}

QvVersionUpdateWindow::~QvVersionUpdateWindow() {
  // The window has no parent; deleting it also deletes its labels and buttons. If it is already
  // gone, QPointer makes this a no-op.
  delete window_.data();
}

void QvVersionUpdateWindow::showVersionUpdate(const std::string& message) {
  message_->setText(QString::fromStdString(message));
  // Centred on the main window's screen, as the main window itself is: the check often answers
  // before the window manager has placed the main window, so its own frame is not yet final.
  QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
  // Falls back to the primary screen when there is no main window or it has no screen yet. With no
  // screen at all, the window keeps its last position.
  QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  // Example: an available area of 1920 x 1040 at (0,0) has its centre at (959,519). The window's
  // rect centre is (179,83), so the window moves to (780,436).
  if (screen) window_->move(screen->availableGeometry().center() - window_->rect().center());
  platform::showWithoutActivating(window_);
  window_->raise();
}

void QvVersionUpdateWindow::hide() {
  window_->hide();
}
