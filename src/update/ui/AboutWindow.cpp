/*
 * Builds the about box as a parentless top-level widget: icon, version, maker, notice, one row per
 * Switch, and a close button. Each image switch's tag is its index, so switches_ and views_ stay
 * aligned by position. showAboutView rereads the switches, sizes the window and centres it before
 * bringing it forward.
 */
#include "update/ui/AboutWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "core/ui/QvImageSwitch.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

QLabel* line(const QString& text, int pixels, const QString& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixels);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Artwork::color(colour));
  label->setPalette(palette);
  label->setAlignment(Qt::AlignHCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

AboutWindow::AboutWindow(std::function<QWidget*()> mainWindow, const std::string& version,
                         std::vector<Switch> switches)
    : mainWindow_(std::move(mainWindow)), switches_(std::move(switches)), window_(new QWidget) {
  window_->setObjectName("aboutWindow");
  window_->setWindowTitle("关于 Tessaly");
  window_->setFixedWidth(340);
  window_->setAutoFillBackground(true);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, Artwork::color("window_color"));
  window_->setPalette(palette);

  auto* column = new QVBoxLayout(window_);
  column->setContentsMargins(28, 24, 28, 20);
  column->setSpacing(6);
  auto* icon = new QLabel(window_);
  icon->setPixmap(Artwork::pixmap("AppIcon", 72));
  icon->setAlignment(Qt::AlignHCenter);
  column->addWidget(icon);
  QLabel* name = line("Tessaly " + QString::fromStdString(version), 18, "text_color", window_);
  name->setObjectName("aboutVersion");
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  column->addWidget(name);
  column->addWidget(line("Quorvel 出品", 13, "sub_text_color", window_));
  QLabel* notice = line("语音鼠标与键盘的桌面助手。\n© 2026 Quorvel，保留所有权利。", 12,
                        "sub_text_color", window_);
  notice->setWordWrap(true);
  column->addWidget(notice);
  column->addSpacing(12);

  for (std::size_t i = 0; i < switches_.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->addWidget(line(QString::fromStdString(switches_[i].title), 13, "text_color", window_));
    row->addStretch();
    auto* toggle = new QvImageSwitch(static_cast<int>(i), window_);
    toggle->setObjectName(QString("aboutSwitch%1").arg(i));
    // The view shows what set returns, not the requested value. When set cannot apply a change,
    // the switch keeps showing the state actually in force.
    toggle->setAction([this](int tag) {
      const Switch& s = switches_[static_cast<std::size_t>(tag)];
      views_[static_cast<std::size_t>(tag)]->setOn(s.set(!s.isOn()));
    });
    row->addWidget(toggle);
    views_.push_back(toggle);
    column->addLayout(row);
  }
  column->addSpacing(12);
  auto* close = new QPushButton("关闭", window_);
  close->setObjectName("aboutClose");
  close->setFixedSize(96, 30);
  close->setStyleSheet("QPushButton{background:white;color:" + Artwork::color("text_color").name() +
                       ";border:1px solid " + Artwork::color("line_color").name() +
                       ";border-radius:4px;}");
  // Close only hides the window; the widget lives until the destructor, so showAboutView can show
  // it again.
  QObject::connect(close, &QPushButton::clicked, window_, &QWidget::hide);
  column->addWidget(close, 0, Qt::AlignHCenter);
}

AboutWindow::~AboutWindow() {
  // window_ has no parent, so nothing else deletes it. QPointer becomes null if the widget was
  // deleted elsewhere, and deleting null does nothing.
  delete window_.data();
}

void AboutWindow::refresh() {
  for (std::size_t i = 0; i < switches_.size(); ++i) views_[i]->setOn(switches_[i].isOn());
}

void AboutWindow::showAboutView() {
  // Switch states can change while the window is hidden, so they are reread each time it opens.
  refresh();
  // The window is sized first so that the centring below uses its final height.
  window_->adjustSize();
  QWidget* main = mainWindow_ ? mainWindow_() : nullptr;
  QRect over = main && main->isVisible() ? main->frameGeometry() : QRect();
  if (over.isNull()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) over = screen->availableGeometry();
  }
  // Example: a main frame of 704 x 448 at (100,100) has its centre at (451,323). A 340-wide
  // window's rect centre x is 169, so its left edge goes to 282. Without a visible main window,
  // the primary screen's free area is used instead.
  window_->move(over.center() - window_->rect().center());
  platform::bringToFront(window_);
}
