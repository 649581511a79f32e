/*
 * Shows a message in a top-level window that floats above others without taking focus. Each
 * showToast rebuilds the window's children from the text, sizing the label by the layout computed
 * for the measured text width. The window is then centred over the main window when one is given;
 * otherwise it stays where construction put it, centred on the primary screen.
 */
#include "app/ui/ToastWindow.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

#include "core/ui/Artwork.h"
#include "platform/qt/QtWindowFocus.h"

ToastWindow::ToastWindow(std::function<QWidget*()> mainWindow)
    : mainWindow_(std::move(mainWindow)),
      window_(new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint)) {
  // A toast comes by itself, often while the user types elsewhere: seen above the other windows,
  // it never takes their focus.
  platform::neverTakeFocus(window_);
  window_->setObjectName("toastWindow");
  window_->setWindowTitle("Tessaly");
  window_->setFixedSize(static_cast<int>(ToastLayout::kViewWidth),
                        static_cast<int>(ToastLayout::kViewHeight));
  window_->setAutoFillBackground(true);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, Artwork::color("window_color"));
  window_->setPalette(palette);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Initial placement only; showToast recentres over the main window when there is one.
    window_->move(screen->availableGeometry().center() - window_->rect().center());
  }
}

ToastWindow::~ToastWindow() {
  delete window_.data();
}

QFont ToastWindow::messageFont() {
  QFont font = QApplication::font();
  font.setPixelSize(14);
  return font;
}

void ToastWindow::setView(const QString& text) {
  // Window coordinates here run top-down; the layout's y is measured from the bottom.
  const double width = QFontMetricsF(messageFont()).horizontalAdvance(text);
  const ToastLayout layout = ToastLayout::forTextWidth(width);
  // The new view replaces the earlier one.
  qDeleteAll(window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  auto* icon = new QLabel(window_);
  icon->setObjectName("toastIcon");
  icon->setPixmap(Artwork::pixmap("waring_icon_1", 48));
  // Converts from bottom-up to top-down: the 48 px icon sits 32 px above the bottom edge, so its
  // top is kViewHeight - 80.
  icon->setGeometry(16, static_cast<int>(ToastLayout::kViewHeight - 32 - 48), 48, 48);
  field_ = new QLabel(text, window_);
  field_->setObjectName("toastText");
  field_->setFont(messageFont());
  field_->setWordWrap(true);
  field_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  field_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette palette = field_->palette();
  palette.setColor(QPalette::WindowText, Artwork::color("text_Color"));
  field_->setPalette(palette);
  // The label's top is the view height minus the layout's bottom offset and its height, the same
  // conversion as for the icon.
  field_->setGeometry(static_cast<int>(layout.x),
                      static_cast<int>(ToastLayout::kViewHeight - layout.y - layout.height),
                      static_cast<int>(layout.width), static_cast<int>(layout.height));
  icon->show();
  field_->show();
}

void ToastWindow::showToast(const std::string& text) {
  setView(QString::fromStdString(text));
  // An empty getter, or one that returns null, leaves the window where it was.
  if (QWidget* main = mainWindow_ ? mainWindow_() : nullptr) {
    const QRect frame = main->frameGeometry();
    window_->move(frame.center() - window_->rect().center());
  }
  window_->show();
  // raise after show brings a toast that is already open back above other windows.
  window_->raise();
}
