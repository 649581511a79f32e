/*
 * Builds the AI page's widgets and turns AIPageModel's calls into widget changes. initView builds
 * the page once and starts the model on every call; refreshData reduces devices to their type
 * names for the model, and the model drives the tabs, hints, picture and empty-state view back
 * through the set* methods. QvOpenAIBtn runs its callback only when a release lands inside it.
 */
#include "ai/ui/QvNavView.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "device/QvHidDevice.h"

namespace {

constexpr int kTabWidth = 64;
constexpr int kTabHeight = 32;
constexpr int kPageWidth = 616;  // the main window less the left menu
// The page's fixed size; the heading band takes its top 60 pixels.
constexpr int kPageHeight = 448;

// The button title's resting colour, restored on release; a press switches the title to
// text_color.
const QColor kPressedBlue(37, 107, 255);

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

QLabel* textLine(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Lets the user select and copy the text; it does not make the label clickable.
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextColor(label, Artwork::color("text_color"));
  return label;
}

}  // namespace

QvOpenAIBtn::QvOpenAIBtn(std::function<void()> openAIWindow, QWidget* parent)
    : QWidget(parent), openAIWindow_(std::move(openAIWindow)) {
  setObjectName("openAIView");
  // A radius of 12 on a height of 24 gives the background fully rounded ends.
  setFixedSize(92, 24);
  setCursor(Qt::PointingHandCursor);
  BG = new QWidget(this);
  BG->setGeometry(0, 0, 92, 24);
  BG->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                        .arg(Artwork::color("tab_selected_color").name()));
  content = new QLabel("前往 Zentik", this);
  content->setObjectName("openAITitle");
  content->setGeometry(0, 0, 92, 24);
  content->setAlignment(Qt::AlignCenter);
  setTitleColor(kPressedBlue);
}

void QvOpenAIBtn::setTitleColor(const QColor& color) {
  setTextColor(content, color);
}

// Only the colour changes on press; the action waits for the release.
void QvOpenAIBtn::mousePressEvent(QMouseEvent* event) {
  setTitleColor(Artwork::color("text_color"));
  event->accept();
}

void QvOpenAIBtn::mouseReleaseEvent(QMouseEvent* event) {
  // The background is hidden while the callback runs and shown again once it returns.
  BG->hide();
  setTitleColor(kPressedBlue);
  event->accept();
  // A release outside the button cancels the action, and an empty callback is never called.
  if (rect().contains(event->position().toPoint()) && openAIWindow_) openAIWindow_();
  BG->show();
}

QvNavView::QvNavView(core::NotificationCenter& center, platform::Loop& loop,
                     std::function<void()> navCheckAIdevice, QWidget* parent)
    : PageView(parent), model_(center, loop, *this, std::move(navCheckAIdevice)) {
  setObjectName("aiPage");
}

QvNavView::~QvNavView() {
  // Cancels the model so it stops calling back into this view while the view is being destroyed.
  model_.cancelView();
}

void QvNavView::initView() {
  if (navView) {  // built once; shown again after another page
    model_.start();
    return;
  }
  setMinimumSize(kPageWidth, kPageHeight);
  auto* title = new QLabel("Zentik", this);
  title->setObjectName("pageHeading");
  setTextColor(title, Artwork::color("title_text_color"));
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  font.setBold(true);
  title->setFont(font);
  title->setGeometry(16, 16, 200, 28);
  openAIView = new QvOpenAIBtn([this] { model_.openAIWindow(); }, this);
  // Right-aligned: 616 − 16 − 92 = 508, leaving a 16-pixel margin to the page's right edge.
  openAIView->move(kPageWidth - 16 - 92, 18);
  buildNullView();
  buildNavView();
  // The page starts on the empty state until the model reports devices.
  setNoDevice(true);
  model_.start();
}

void QvNavView::buildNullView() {
  nullView = new QWidget(this);
  nullView->setObjectName("nullView");
  // Placed below the 60-pixel heading band and filling the rest of the page.
  nullView->setGeometry(0, 60, kPageWidth, kPageHeight - 60);
  auto* column = new QVBoxLayout(nullView);
  column->addStretch();
  auto* icon = new QLabel(nullView);
  icon->setPixmap(Artwork::pixmap("no_device_icon", 96));
  icon->setAlignment(Qt::AlignHCenter);
  column->addWidget(icon);
  auto* text = textLine("未检测到设备，请检查设备连接是否正常", nullView);
  text->setObjectName("noDeviceText");
  text->setAlignment(Qt::AlignHCenter);
  column->addWidget(text);
  column->addStretch();
}

void QvNavView::buildNavView() {
  // Top-down coordinates: the hint lines sit from y = 156 (first) to y = 80 (last) above the
  // page's bottom area, as a bottom-up layout would place them.
  navView = new QWidget(this);
  navView->setObjectName("navView");
  // Inset 16 pixels on each side, so 584 wide.
  navView->setGeometry(16, 60, kPageWidth - 32, 340);
  for (int i = 0; i < AIPageModel::kMaxTabs; ++i) {
    auto* tab = new QPushButton(navView);
    tab->setObjectName(QStringLiteral("deviceTab%1").arg(i));
    tab->setFlat(true);
    // Tab i starts at 64·i; e.g. tab 3 sits at x = 192.
    tab->setGeometry(kTabWidth * i, 0, kTabWidth, kTabHeight);
    tab->setStyleSheet("QPushButton { border: none; }");
    QFont font = tab->font();
    font.setPixelSize(12);
    tab->setFont(font);
    // The index is captured by value, so each tab reports its own position to the model.
    QObject::connect(tab, &QPushButton::clicked, [this, i] { model_.deviceClick(i); });
    btnArr[static_cast<std::size_t>(i)] = tab;
    auto* underline = new QWidget(navView);
    // Sits directly below its tab and stays hidden until setTab marks the tab visible and
    // selected.
    underline->setGeometry(kTabWidth * i, kTabHeight, kTabWidth, 2);
    underline->setStyleSheet(
        QStringLiteral("background: %1;").arg(Artwork::color("accent_color").name()));
    underline->hide();
    btnBottomArr[static_cast<std::size_t>(i)] = underline;
  }
  auto* rule = new QWidget(navView);
  // Drawn at y = 34, just below the 2-pixel underlines.
  rule->setGeometry(0, kTabHeight + 2, kPageWidth - 32, 1);
  rule->setStyleSheet(QStringLiteral("background: %1;").arg(Artwork::color("line_color").name()));
  // One y position for each of the four hint labels, used top-down in array order.
  const int lineY[4] = {60, 92, 120, 148};
  for (std::size_t i = 0; i < hints.size(); ++i) {
    hints[i] = textLine("", navView);
    hints[i]->setObjectName(QStringLiteral("hint%1").arg(i + 1));
    hints[i]->setGeometry(0, lineY[i], 320, 24);
  }
  mouseImage = new QLabel(navView);
  mouseImage->setObjectName("mouseImage");
  // Starts at x = 304, to the right of the 320-wide hint column it slightly overlaps.
  mouseImage->setGeometry(320 - 16, 60, 167, 157);
  mouseImage->setAlignment(Qt::AlignCenter);
}

void QvNavView::refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& devices) {
  std::vector<std::optional<std::string>> models;
  models.reserve(devices.size());
  for (const auto& device : devices) {
    // A null device still adds an entry, so the model's positions stay aligned with the device
    // list.
    models.push_back(device ? device->deviceType() : std::nullopt);
  }
  model_.refreshData(models);
}

void QvNavView::setNoDevice(bool noDevice) {
  nullView->setVisible(noDevice);
  navView->setVisible(!noDevice);
  openAIView->setVisible(!noDevice);
}

void QvNavView::setTab(int index, const std::string& title, bool visible, bool selected) {
  // at() throws std::out_of_range for an index outside 0..kMaxTabs−1.
  QPushButton* tab = btnArr.at(static_cast<std::size_t>(index));
  tab->setText(QString::fromStdString(title));
  setTextColor(tab, selected ? Artwork::color("accent_color") : Artwork::color("sub_text_color"));
  tab->setVisible(visible);
  // The underline shows only for a tab that is both visible and selected.
  btnBottomArr.at(static_cast<std::size_t>(index))->setVisible(visible && selected);
}

void QvNavView::setHints(const std::array<std::string, 4>& lines) {
  for (std::size_t i = 0; i < hints.size(); ++i) {
    hints[i]->setText(QString::fromStdString(lines[i]));
  }
}

void QvNavView::setPicture(const std::string& image) {
  // An empty image name clears the picture instead of looking up artwork.
  if (image.empty()) {
    mouseImage->clear();
    return;
  }
  mouseImage->setPixmap(Artwork::pixmap(QString::fromStdString(image), 150));
}
