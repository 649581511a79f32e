/*
 * Builds two small, always-on-top dialog windows from Qt widgets, colored from the artwork
 * palette. Each owner holds its top-level window through a QPointer and deletes it in its
 * destructor. Child labels, buttons and layouts are parented to that window, so they go with it.
 * The battery hint shows without activation at a fixed offset from the primary screen's top right.
 * The update hint centers itself, takes its text and update button from DeviceUpdateHintText, and
 * posts an update request only for an offer.
 */
#include "app/ui/DeviceHintWindows.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/QvUtils.h"
#include "core/ui/Artwork.h"
#include "device/DevicePageModel.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

QWidget* hintWindow(const char* name, const char* title, QSize size) {
  // Having no parent makes it a top-level window, so its owner must delete it.
  auto* window = new QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
  window->setObjectName(name);
  window->setWindowTitle(title);
  window->setFixedSize(size);
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, Artwork::color("page_color"));
  palette.setColor(QPalette::WindowText, Artwork::color("text_color"));
  window->setPalette(palette);
  return window;
}

QPushButton* button(const char* text, const char* name, bool primary, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFixedSize(88, 30);
  b->setCursor(Qt::PointingHandCursor);
  const QString accent = Artwork::color("accent_color").name();
  // Primary buttons are filled with the accent color and use white text. Others are white with a
  // line-colored border.
  b->setStyleSheet(
      primary ? QStringLiteral("QPushButton { border: none; border-radius: 4px; "
                               "background: %1; color: white; }")
                    .arg(accent)
              : QStringLiteral("QPushButton { border: 1px solid %1; "
                               "border-radius: 4px; background: white; color: %2; }")
                    .arg(Artwork::color("line_color").name(), Artwork::color("text_color").name()));
  return b;
}

}  // namespace

BatteryHintWindow::BatteryHintWindow()
    : window_(hintWindow("batteryHintWindow", "设备电量提醒", QSize(300, 112))) {
  // It comes by itself while the user works elsewhere: seen, never taking the focus.
  platform::neverTakeFocus(window_);
  auto* column = new QVBoxLayout(window_);
  column->setContentsMargins(20, 18, 20, 14);
  auto* line = new QHBoxLayout();
  auto* icon = new QLabel(window_);
  icon->setPixmap(Artwork::pixmap("waring_icon_1", 36));
  auto* text = new QLabel("设备电量低，请及时充电！", window_);
  text->setObjectName("batteryHintText");
  line->addWidget(icon);
  line->addSpacing(10);
  line->addWidget(text, 1);
  column->addLayout(line);
  auto* ok = button("知道了", "batteryHintButton", true, window_);
  // Using window_ as the context ties the connection to the window, so the lambda dies with it.
  QObject::connect(ok, &QPushButton::clicked, window_, [this] { click(); });
  column->addWidget(ok, 0, Qt::AlignRight);
}

BatteryHintWindow::~BatteryHintWindow() {
  // If the window was already deleted elsewhere, data() is null and the delete does nothing.
  delete window_.data();
}

void BatteryHintWindow::show() {
  QvUtils::M_LOG("low-battery hint shown");
  platform::showWithoutActivating(window_);
  // After mapping: a window manager places a new window by its own rules, but moves a mapped one
  // where asked.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // Example: on a 1920-wide screen at x 0, right() is 1919, so the left edge lands at 1920 − 360
    // = 1560, and the 300-wide window ends 60 px from the edge, 120 px below the top.
    window_->move(area.right() + 1 - kFromRight, area.top() + kFromTop);
  }
  window_->raise();
}

void BatteryHintWindow::click() {
  window_->hide();
}

DeviceUpdateHintWindow::DeviceUpdateHintWindow(core::NotificationCenter& center)
    : center_(center), window_(hintWindow("deviceUpdateHintWindow", "固件更新", QSize(340, 170))) {
  auto* column = new QVBoxLayout(window_);
  column->setContentsMargins(22, 20, 22, 16);
  auto* line = new QHBoxLayout();
  auto* icon = new QLabel(window_);
  icon->setPixmap(Artwork::pixmap("device_icon", 36));
  icon->setAlignment(Qt::AlignTop);
  text_ = new QLabel(window_);
  text_->setObjectName("updateHintText");
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  line->addWidget(icon, 0, Qt::AlignTop);
  line->addSpacing(12);
  line->addWidget(text_, 1);
  column->addLayout(line, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* close = button("关闭", "updateHintClose", false, window_);
  update_ = button("立即更新", "updateHintUpdate", true, window_);
  QObject::connect(close, &QPushButton::clicked, window_, [this] { mBtnClickAction(false); });
  QObject::connect(update_, &QPushButton::clicked, window_, [this] { mBtnClickAction(true); });
  buttons->addWidget(close);
  buttons->addSpacing(10);
  buttons->addWidget(update_);
  column->addLayout(buttons);
}

DeviceUpdateHintWindow::~DeviceUpdateHintWindow() {
  delete window_.data();
}

void DeviceUpdateHintWindow::show(const DeviceInfo& info) {
  // The record is kept so that a later click acts on the record this window shows.
  info_ = info;
  const DeviceUpdateHintText hint = DeviceUpdateHintText::of(info);
  text_->setText(QString::fromStdString(hint.text));
  // The update button is hidden unless the hint offers an update, which leaves only "关闭".
  update_->setVisible(hint.offersUpdate);
  window_->show();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Example: an available area of 1920×1040 has center (959, 519), and the 340×170 rect has
    // center (169, 84), so the window moves to (790, 435).
    window_->move(screen->availableGeometry().center() - window_->rect().center());
  }
  window_->raise();
}

void DeviceUpdateHintWindow::mBtnClickAction(bool update) {
  window_->hide();
  // Only an offer starts an update, whatever button a stale window still shows.
  if (update && info_.type == 1) center_.post("device_update_start", info_);
}
