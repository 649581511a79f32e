/*
 * Implements the installer view with two top-level windows that the constructor builds once and
 * later calls reuse: the offer dialog, which holds the confirm callback until one of its buttons
 * takes or drops it, and a frameless progress window that never takes focus. offer and show centre
 * their window over whatever the mainWindow callback returns, and download updates the percentage
 * and hides the window at 100. Neither window has a parent, so the destructor deletes both through
 * QPointer.
 */
#include "ai/ui/ZentikDownloadWindow.h"

#include "core/ui/Artwork.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

void paint(QWidget* widget, const char* background) {
  // Without auto-fill, a plain QWidget would not paint the palette's Window colour.
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Artwork::color(background));
  palette.setColor(QPalette::WindowText, Artwork::color("text_color"));
  widget->setPalette(palette);
}

}  // namespace

ZentikDownloadWindow::ZentikDownloadWindow(std::function<QWidget*()> mainWindow)
    : mainWindow_(std::move(mainWindow)) {
  buildOffer();
  buildProgress();
}

ZentikDownloadWindow::~ZentikDownloadWindow() {
  // QPointer is null if a window was already destroyed, and deleting a null pointer does nothing.
  delete offer_.data();
  delete window_.data();
}

void ZentikDownloadWindow::buildOffer() {
  // No parent, so this is its own top-level window and lives until the destructor deletes it.
  offer_ = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  offer_->setObjectName("zentikOffer");
  offer_->setWindowTitle("Zentik 下载");
  offer_->setFixedSize(kOfferWidth, kOfferHeight);
  paint(offer_, "window_color");
  auto* heading = new QLabel("Zentik下载", offer_);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  heading->setGeometry(16, 12, kOfferWidth - 32, 22);
  offerText_ = new QLabel(offer_);
  offerText_->setObjectName("offerText");
  offerText_->setWordWrap(true);
  offerText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // With kButtonY = 150 − 16 − 28 = 106, the text is 106 − 38 − 6 = 62 pixels high and stops 6
  // pixels above the buttons.
  offerText_->setGeometry(16, 38, kOfferWidth - 32, kButtonY - 38 - 6);
  auto* cancel = new QPushButton("取消", offer_);
  cancel->setObjectName("offerCancel");
  // kConfirmX = 360 − 16 − 96 = 248, so cancel sits at x = 140, 12 pixels to the left of confirm.
  cancel->setGeometry(kConfirmX - 12 - kButtonWidth, kButtonY, kButtonWidth, kButtonHeight);
  confirm_ = new QPushButton("立即下载", offer_);
  confirm_->setObjectName("offerConfirm");
  confirm_->setDefault(true);
  confirm_->setGeometry(kConfirmX, kButtonY, kButtonWidth, kButtonHeight);
  QObject::connect(cancel, &QPushButton::clicked, [this] {
    // The callback is dropped, so nothing can start until offer supplies a new one.
    onConfirm_ = nullptr;
    offer_->hide();
  });
  QObject::connect(confirm_, &QPushButton::clicked, [this] {
    offer_->hide();
    // Taken first: a second click cannot start it twice.
    if (auto confirm = std::exchange(onConfirm_, nullptr)) confirm();
  });
}

void ZentikDownloadWindow::buildProgress() {
  window_ = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  // Applied before the window is first shown.
  platform::neverTakeFocus(window_);
  window_->setObjectName("zentikDownload");
  window_->setWindowTitle("Zentik 下载");
  window_->setFixedSize(240, 120);
  paint(window_, "window_color");
  text_ = new QLabel(window_);
  text_->setObjectName("downloadText");
  QFont font = text_->font();
  font.setPixelSize(12);
  text_->setFont(font);
  text_->setGeometry(12, 8, 216, 60);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* background = new QPushButton("后台下载", window_);
  background->setObjectName("downloadBackground");
  background->setGeometry(70, 78, 100, 28);
  QObject::connect(background, &QPushButton::clicked, [this] { hidden(); });
}

void ZentikDownloadWindow::centre(QWidget* window) {
  // With no callback, or a callback that returns null, the window stays where it is.
  if (QWidget* main = mainWindow_ ? mainWindow_() : nullptr) {
    // Moves the window so its centre lands on the centre of the main window's frame.
    window->move(main->frameGeometry().center() - window->rect().center());
  }
}

void ZentikDownloadWindow::offer(const std::string& version, const std::string& fileName,
                                 const std::string& folder, std::function<void()> confirm) {
  // Replaces any earlier callback that was never answered.
  onConfirm_ = std::move(confirm);
  offerText_->setText(QStringLiteral("Zentik %1 (%2)\n将下载到 %3")
                          .arg(QString::fromStdString(version), QString::fromStdString(fileName),
                               QString::fromStdString(folder)));
  centre(offer_);
  // The answer to the user's own click: shown in front, without taking the focus from the
  // application the user was typing into.
  platform::showWithoutActivating(offer_);
  offer_->raise();
}

void ZentikDownloadWindow::show() {
  // Every show restarts the text at 0 %.
  text_->setText("\n Zentik 下载完成:    0％");
  centre(window_);
  window_->show();
  window_->raise();
}

void ZentikDownloadWindow::download(int64_t percent) {
  text_->setText(QStringLiteral("\n Zentik 下载完成:    %1％").arg(percent));
  // Any value of 100 or more hides the window; a value above 100 still shows as written.
  if (percent >= 100) hidden();
}

void ZentikDownloadWindow::hidden() {
  // Only hides; the window is kept and shown again by the next call to show.
  window_->hide();
}
