/*
 * Builds the screenshot page: a title, then either a placeholder or a device area with a row of
 * tabs, three hint labels and a picture. A device list arrives through refreshData or showDevices.
 * It goes to capture::cutPageContent together with the current selection, and render redraws every
 * widget from the returned content. The constructor starts a repeating timer that posts
 * "device_num_change" to the notification center. The destructor and cancelView stop that timer. A
 * tab click stores its index and runs showDevices again with the stored types.
 */
#include "capture/ui/QvCutView.h"

#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "device/QvHidDevice.h"

namespace {

// The period handed to loop.repeat: 300 × 1000 = 300 000 ms, five minutes.
constexpr int64_t kPollMs = 300 * 1000;
const QColor kChecked(0x11, 0x91, 0xFE);
const QColor kUnchecked(0x66, 0x66, 0x66);

}  // namespace

QvCutView::QvCutView(core::NotificationCenter& center, platform::Loop& loop, QWidget* parent)
    : PageView(parent),
      center_(center),
      deviceArea_(new QWidget(this)),
      placeholder_(new QWidget(this)),
      tabRow_(new QWidget(deviceArea_)),
      picture_(new QLabel(deviceArea_)) {
  setObjectName(QStringLiteral("QvCutView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* title = new QLabel(QStringLiteral("智能截图"), this);
  QFont titleFont = title->font();
  titleFont.setPixelSize(18);
  titleFont.setBold(true);
  title->setFont(titleFont);
  layout->addWidget(title);
  layout->addWidget(deviceArea_, 1);
  layout->addWidget(placeholder_, 1);

  auto* empty = new QVBoxLayout(placeholder_);
  auto* icon = new QLabel(placeholder_);
  // Falls back to the screenshot icon when the artwork has no no-device icon.
  const QString iconName = Artwork::exists(QStringLiteral("no_device_icon"))
                               ? QStringLiteral("no_device_icon")
                               : QStringLiteral("screen_shot_icon");
  icon->setPixmap(Artwork::pixmap(iconName, 64));
  icon->setAlignment(Qt::AlignCenter);
  auto* text = new QLabel(QString::fromUtf8(capture::kNoDeviceText), placeholder_);
  text->setObjectName(QStringLiteral("noDeviceText"));
  text->setAlignment(Qt::AlignCenter);
  empty->addStretch();
  empty->addWidget(icon);
  empty->addWidget(text);
  empty->addStretch();

  auto* area = new QVBoxLayout(deviceArea_);
  area->setContentsMargins(0, 8, 0, 0);
  tabRow_->setFixedHeight(34);
  area->addWidget(tabRow_);
  // The three hint labels are made once here; render only changes their text and visibility. The
  // first label is larger and darker than the other two.
  for (int i = 0; i < 3; ++i) {
    auto* hint = new QLabel(deviceArea_);
    hint->setObjectName(QStringLiteral("cutHint%1").arg(i));
    hint->setStyleSheet(i == 0 ? QStringLiteral("font-size: 15px; color: #222;")
                               : QStringLiteral("font-size: 13px; color: #555;"));
    area->addWidget(hint);
    hints_.push_back(hint);
  }
  picture_->setAlignment(Qt::AlignCenter);
  area->addWidget(picture_, 1);
  area->addStretch();

  // Renders the content for an empty device list, so the page shows a computed state before any
  // real list arrives.
  showDevices({});
  // Each tick only posts the notification. The lambda captures this, so the timer must be
  // cancelled before the page is destroyed.
  poll_ = loop.repeat(kPollMs, [this] { center_.post("device_num_change"); });
}

QvCutView::~QvCutView() {
  // Stops the timer so that no tick can reach center_ through a destroyed page.
  poll_.cancel();
}

void QvCutView::refreshData(const std::vector<std::shared_ptr<QvHidDevice>>& devices) {
  std::vector<std::optional<std::string>> types;
  // A null device still adds an entry, with an empty type, so position i in the types always
  // matches device i.
  for (const auto& device : devices) types.push_back(device ? device->deviceType() : std::nullopt);
  showDevices(types);
}

void QvCutView::showDevices(const std::vector<std::optional<std::string>>& deviceTypes) {
  deviceTypes_ = deviceTypes;
  // cutPageContent receives the old selection and returns the one to show. selected_ takes that
  // value, so later renders and tab clicks start from it.
  content_ = capture::cutPageContent(deviceTypes_, selected_);
  selected_ = content_.selected;
  render();
}

void QvCutView::render() {
  placeholder_->setVisible(content_.noDevice);
  deviceArea_->setVisible(!content_.noDevice);
  // The tabs are rebuilt on every render, so each button's captured index always matches the
  // current content.tabs.
  qDeleteAll(tabs_);
  tabs_.clear();
  for (std::size_t i = 0; i < content_.tabs.size(); ++i) {
    auto* tab = new QPushButton(QString::fromStdString(content_.tabs[i]), tabRow_);
    tab->setObjectName(QStringLiteral("cutTab%1").arg(i));
    tab->setFlat(true);
    // Tabs sit side by side, 64 px wide each; for example, tab 2 starts at x = 128.
    tab->setGeometry(static_cast<int>(64 * i), 0, 64, 32);
    const bool on = i == content_.selected;
    const QString colour = (on ? kChecked : kUnchecked).name();
    // The selected tab gets blue text and a 2 px blue underline; the others get grey text and no
    // underline.
    tab->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: %1; %2 }")
            .arg(colour,
                 on ? QStringLiteral("border-bottom: 2px solid %1;").arg(colour) : QString()));
    // The click stores the index and runs showDevices with the same types, letting cutPageContent
    // settle the selection before the redraw.
    QObject::connect(tab, &QPushButton::clicked, this, [this, i] {
      selected_ = i;
      showDevices(deviceTypes_);
    });
    tab->show();
    tabs_.push_back(tab);
  }
  // Label i shows hint i when the content has one; any extra labels are emptied and hidden. For
  // example, two hints leave cutHint2 hidden.
  for (std::size_t i = 0; i < hints_.size(); ++i) {
    hints_[i]->setText(i < content_.hints.size() ? QString::fromStdString(content_.hints[i])
                                                 : QString());
    hints_[i]->setVisible(i < content_.hints.size());
  }
  // The picture shows only when the content asks for it and the artwork exists. Otherwise the
  // label is cleared, so a picture from an earlier render does not linger.
  if (content_.a5Picture && Artwork::exists(QStringLiteral("tessaly_a5ai_screen_shot_icon"))) {
    picture_->setPixmap(Artwork::pixmap(QStringLiteral("tessaly_a5ai_screen_shot_icon"), 160));
  } else {
    picture_->clear();
  }
}
