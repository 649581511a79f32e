/*
 * Builds the device page's widgets once and redraws them from each DevicePageState that the model
 * hands to showState. Clicks on tabs, the switch, DPI buttons and the update button go back to the
 * model. initView lays out the header, a strip of hidden tab buttons with underlines, the
 * no-device view and the detail grid, then lets the model initialise. Detail rows are found again
 * by their label text through rowOf_, so showState must use exactly the strings that addRow was
 * given.
 */
#include "device/ui/QvDeviceView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"

namespace {

// Tabs are placed by hand, not by a layout: tab i starts at x = i * 64, so the third tab (i = 2)
// starts at 128, and its underline fills the two pixels below kTabHeight.
constexpr int kTabWidth = 64;
constexpr int kTabHeight = 32;
constexpr int kRowHeight = 36;

// The colour is set through the palette, so the label needs no style sheet.
QLabel* label(const QString& text, const char* colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, Artwork::color(colour));
  l->setPalette(palette);
  return l;
}

// Checked buttons draw border and text in the accent colour on the selected-tab background.
// Unchecked ones draw a line-colour border and plain text on white. Colours are looked up again at
// each call.
QString buttonStyle(bool checked) {
  const QString accent = Artwork::color("accent_color").name();
  const QString line = Artwork::color("line_color").name();
  const QString text = Artwork::color("text_color").name();
  return checked ? QStringLiteral(
                       "QPushButton { border: 1px solid %1; border-radius: 4px; "
                       "background: %2; color: %1; padding: 0 8px; }")
                       .arg(accent, Artwork::color("tab_selected_color").name())
                 : QStringLiteral(
                       "QPushButton { border: 1px solid %1; border-radius: 4px; "
                       "background: white; color: %2; padding: 0 8px; }")
                       .arg(line, text);
}

}  // namespace

// The model gets this page as its DevicePageView, whose showState override redraws the page.
QvDeviceView::QvDeviceView(QvConfig& config, core::NotificationCenter& center, platform::Loop& loop,
                           QWidget* parent)
    : PageView(parent), model_(config, center, loop, *this) {
  setObjectName("devicePage");
}

// Cancels the model's work while the page's widgets still exist.
QvDeviceView::~QvDeviceView() {
  model_.cancelView();
}

// nullView_ doubles as the built flag because buildNoDevice sets it. A second initView only runs
// the model's initView again and adds no second layout. Both views get stretch 1, and showState
// shows only one of them at a time.
void QvDeviceView::initView() {
  if (!nullView_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 16);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addSpacing(12);
    layout->addWidget(buildTabs());
    layout->addSpacing(8);
    layout->addWidget(buildNoDevice(), 1);
    layout->addWidget(buildDetails(), 1);
  }
  model_.initView();
}

QWidget* QvDeviceView::buildHeader() {
  auto* header = new QWidget(this);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* title = label("设备", "title_text_color", header);
  title->setObjectName("pageHeading");
  QFont font = title->font();
  // The title is one and a half times the inherited point size, in bold.
  font.setPointSizeF(font.pointSizeF() * 1.5);
  font.setBold(true);
  title->setFont(font);
  column->addWidget(title);
  column->addWidget(label("已连接设备的电量、DPI 与固件版本", "sub_text_color", header));
  return header;
}

// Creates all kTabs buttons and underlines up front, hidden; showState shows those that have a
// title. The strip is two pixels taller than a tab to fit the underline.
QWidget* QvDeviceView::buildTabs() {
  auto* strip = new QWidget(this);
  strip->setObjectName("deviceTabs");
  strip->setFixedHeight(kTabHeight + 2);
  for (std::size_t i = 0; i < DevicePageState::kTabs; ++i) {
    auto* tab = new QPushButton(strip);
    tab->setObjectName(QStringLiteral("deviceTab%1").arg(i));
    tab->setFlat(true);
    tab->setGeometry(static_cast<int>(i) * kTabWidth, 0, kTabWidth, kTabHeight);
    tab->setCursor(Qt::PointingHandCursor);
    tab->hide();
    // The index is captured by value, so each tab reports its own position to the model.
    QObject::connect(tab, &QPushButton::clicked, this, [this, i] { model_.deviceClick(i); });
    btnArr_[i] = tab;
    auto* underline = new QWidget(strip);
    underline->setGeometry(static_cast<int>(i) * kTabWidth, kTabHeight, kTabWidth, 2);
    underline->setStyleSheet(
        QStringLiteral("background: %1;").arg(Artwork::color("accent_color").name()));
    underline->hide();
    btnBottomArr_[i] = underline;
  }
  return strip;
}

// Assigning nullView_ here marks the page as built for initView and showState.
QWidget* QvDeviceView::buildNoDevice() {
  nullView_ = new QWidget(this);
  nullView_->setObjectName("nullView");
  auto* column = new QVBoxLayout(nullView_);
  column->addStretch();
  auto* icon = new QLabel(nullView_);
  icon->setPixmap(Artwork::pixmap("no_device_icon", 96));
  icon->setAlignment(Qt::AlignHCenter);
  column->addWidget(icon);
  QLabel* text = label("未检测到设备，请检查设备连接是否正常", "sub_text_color", nullView_);
  text->setAlignment(Qt::AlignHCenter);
  column->addWidget(text);
  column->addStretch();
  return nullView_;
}

// Puts the label and value in the next grid row and records both under the label text, so
// showState can hide or relabel a whole row by that text. A second row with the same text would
// replace the first in rowOf_.
void QvDeviceView::addRow(const char* labelText, QWidget* value, QLabel*& labelOut) {
  auto* grid = static_cast<QGridLayout*>(rows_->layout());
  const int row = grid->rowCount();
  labelOut = label(labelText, "sub_text_color", rows_);
  // The height sits on the widgets, not the grid row, so a hidden row takes no space.
  labelOut->setMinimumHeight(kRowHeight);
  value->setMinimumHeight(kRowHeight);
  grid->addWidget(labelOut, row, 0, Qt::AlignVCenter);
  grid->addWidget(value, row, 1, Qt::AlignVCenter | Qt::AlignLeft);
  rowOf_[labelText] = {labelOut, value};
}

// Rows are added in this order: name, battery, low-battery switch, DPI, firmware version, with the
// device image to their right. Labels are reached through rowOf_, so the label out-parameter goes
// into a throwaway variable.
QWidget* QvDeviceView::buildDetails() {
  detailView_ = new QWidget(this);
  detailView_->setObjectName("detailView");
  auto* line = new QHBoxLayout(detailView_);
  line->setContentsMargins(0, 8, 0, 0);
  rows_ = new QWidget(detailView_);
  auto* grid = new QGridLayout(rows_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(0);
  grid->setColumnMinimumWidth(0, 96);
  grid->setColumnStretch(1, 1);
  QLabel* unused = nullptr;

  nameValue_ = label("", "text_color", rows_);
  nameValue_->setObjectName("deviceName");
  addRow("设备名称", nameValue_, unused);

  auto* battery = new QWidget(rows_);
  auto* batteryLine = new QHBoxLayout(battery);
  batteryLine->setContentsMargins(0, 0, 0, 0);
  batteryLine->setSpacing(8);
  batteryIcon_ = new QLabel(battery);
  batteryIcon_->setObjectName("batteryIcon");
  batteryValue_ = label("", "text_color", battery);
  batteryValue_->setObjectName("batteryValue");
  batteryLine->addWidget(batteryIcon_);
  batteryLine->addWidget(batteryValue_);
  addRow("设备电量", battery, unused);

  batterySwitch_ = new QvImageSwitch(0, rows_);
  batterySwitch_->setObjectName("batterySwitch");
  // The value the switch passes is ignored. The model decides the new state, and showState sets
  // the switch through setOn.
  batterySwitch_->setAction([this](int) { model_.batteryHintChange(); });
  addRow("低电量提醒", batterySwitch_, unused);

  auto* dpi = new QWidget(rows_);
  auto* dpiLine = new QHBoxLayout(dpi);
  dpiLine->setContentsMargins(0, 0, 0, 0);
  dpiLine->setSpacing(4);
  // One button per entry of kDpiChoices, keyed by its value, so showState can mark the one equal
  // to markedDpi and hide 4000.
  for (int choice : DevicePageState::kDpiChoices) {
    auto* button = new QPushButton(QString::number(choice), dpi);
    button->setObjectName(QStringLiteral("dpi%1").arg(choice));
    button->setFixedSize(46, 26);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, choice] { model_.checkClick(choice); });
    dpiButtons_[choice] = button;
    dpiLine->addWidget(button);
  }
  addRow("DPI设置", dpi, unused);

  auto* version = new QWidget(rows_);
  auto* versionLine = new QHBoxLayout(version);
  versionLine->setContentsMargins(0, 0, 0, 0);
  versionLine->setSpacing(12);
  versionValue_ = label("", "text_color", version);
  versionValue_->setObjectName("versionValue");
  updateButton_ = new QPushButton("检测更新", version);
  updateButton_->setObjectName("updateButton");
  updateButton_->setFixedHeight(26);
  updateButton_->setMinimumWidth(96);
  updateButton_->setCursor(Qt::PointingHandCursor);
  updateButton_->setStyleSheet(buttonStyle(true));
  QObject::connect(updateButton_, &QPushButton::clicked, this, [this] { model_.mouseUpdate(); });
  versionLine->addWidget(versionValue_);
  versionLine->addWidget(updateButton_);
  addRow("固件版本", version, unused);
  // An empty stretching row after the last one keeps the rows packed at the top when the detail
  // view is taller than they are.
  grid->setRowStretch(grid->rowCount(), 1);

  deviceImage_ = new QLabel(detailView_);
  deviceImage_->setObjectName("deviceImage");
  deviceImage_->setFixedSize(167, 157);
  deviceImage_->setAlignment(Qt::AlignCenter);
  line->addWidget(rows_, 1);
  line->addWidget(deviceImage_, 0, Qt::AlignTop);
  return detailView_;
}

// A tab with an empty title is hidden, and a hidden tab is never drawn as selected. For example,
// titles {"A", "B", ""} with selected 2 show two tabs and no underline.
void QvDeviceView::showState(const DevicePageState& state) {
  if (!nullView_) return;  // not built yet
  const QColor checkColor = Artwork::color("accent_color");
  const QColor defaultColor = Artwork::color("sub_text_color");
  for (std::size_t i = 0; i < DevicePageState::kTabs; ++i) {
    const bool shown = !state.tabTitles[i].empty();
    const bool selected = shown && i == state.selected;
    btnArr_[i]->setVisible(shown);
    btnArr_[i]->setText(QString::fromStdString(state.tabTitles[i]));
    btnArr_[i]->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; %2 }")
                                  .arg((selected ? checkColor : defaultColor).name(),
                                       selected ? "font-weight: bold;" : ""));
    btnBottomArr_[i]->setVisible(selected);
  }
  const bool none = state.layout == DevicePageState::Layout::noDevice;
  nullView_->setVisible(none);
  detailView_->setVisible(!none);
  // In the no-device layout only the tabs and the null view change; the hidden detail fields keep
  // their last values.
  if (none) return;

  nameValue_->setText(QString::fromStdString(state.name));
  batteryIcon_->setPixmap(Artwork::pixmap(QString::fromStdString(state.batteryImage), 22));
  batteryValue_->setText(QString::fromStdString(state.batteryText));
  // The switch follows the image name the model chose: it is on only for "switch_open_icon".
  batterySwitch_->setOn(state.switchImage == "switch_open_icon");
  versionValue_->setText(QString::fromStdString(state.version));
  updateButton_->setText(QString::fromStdString(state.updateButton));
  for (auto& [choice, button] : dpiButtons_) {
    // The 4000 button appears only when the state offers it; every other choice is always shown.
    button->setVisible(choice != 4000 || state.offers4000);
    // Only the button equal to markedDpi gets the checked style; a value matching no choice leaves
    // all of them unchecked.
    button->setStyleSheet(buttonStyle(choice == state.markedDpi));
  }
  const bool mouse = state.layout == DevicePageState::Layout::mouse;
  // The battery, warning and firmware rows appear and disappear together, while the DPI row shows
  // only in the mouse layout.
  for (const char* row : {"设备电量", "低电量提醒", "固件版本"}) {
    rowOf_[row].first->setVisible(state.showsStatusRows);
    rowOf_[row].second->setVisible(state.showsStatusRows);
  }
  // The firmware row's label text comes from the state; the rowOf_ key stays the text given in
  // buildDetails.
  rowOf_["固件版本"].first->setText(QString::fromStdString(state.versionLabel));
  rowOf_["DPI设置"].first->setVisible(mouse);
  rowOf_["DPI设置"].second->setVisible(mouse);
  deviceImage_->setPixmap(Artwork::pixmap(QString::fromStdString(state.image), 140));
}
