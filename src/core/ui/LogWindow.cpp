/*
 * Shows the controller's activity records as a tree of hand-painted rows, under a header with a
 * logo, a caption and an about button. The constructor builds the widgets, registers the window as
 * the controller's view and then loads the records once. After that, the controller calls reload,
 * which rebuilds every item from controller_.dataArray() through the recursive itemFor. Each item
 * stores its time, icon name and message in custom roles, and LogRowDelegate reads them back when
 * painting, so itemFor and the delegate must agree on those roles.
 */
#include "core/ui/LogWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"

namespace {

// The roles start above Qt::UserRole so they never collide with Qt's own display or decoration
// roles. The default text role is left empty because the delegate reads only these three.
enum Role { kTimeRole = Qt::UserRole + 1, kIconRole, kMessageRole };
constexpr int kRowHeight = 24;

// Draws a record row: time at 0 (160 wide), the type's icon at 160, the message from 200 to
// 44 points short of the right edge, cut at the tail.
class LogRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the row entirely by hand instead of calling the base paint, so no default text or focus
  // frame is drawn. save and restore keep the font and pen changes from leaking into the next row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    painter->save();
    if (option.state & QStyle::State_Selected) {
      painter->fillRect(option.rect, Artwork::color("tab_selected_color"));
    }
    const QRect row = option.rect;
    QFont timeFont = option.font;
    timeFont.setPointSizeF(12 * 0.75);  // 12 points of the desktop's typographic scale
    painter->setFont(timeFont);
    painter->setPen(Artwork::color("sub_text_color"));
    painter->drawText(QRect(row.left(), row.top(), 160, kRowHeight), Qt::AlignVCenter,
                      index.data(kTimeRole).toString());

    const QString icon = index.data(kIconRole).toString();
    if (!icon.isEmpty()) {
      // The 16-point icon is centred vertically: (24 - 16) / 2 = 4 points below the row's top.
      painter->drawPixmap(row.left() + 160, row.top() + (kRowHeight - 16) / 2,
                          Artwork::pixmap(icon, 16));
    }
    // The width is taken from the whole tree widget when one is given. For example, a 720-wide
    // widget gives 720 - 244 = 476 points, starting 200 from the row's left. qMax keeps a narrow
    // widget from producing a negative rectangle.
    const int width = qMax(0, option.widget ? option.widget->width() - 244 : row.width() - 244);
    const QRect messageRect(row.left() + 200, row.top(), width, kRowHeight);
    painter->setFont(option.font);
    painter->setPen(Artwork::color("text_color"));
    // Elision is measured with the normal font set just above, so the cut matches the text that is
    // drawn.
    const QString message = painter->fontMetrics().elidedText(index.data(kMessageRole).toString(),
                                                              Qt::ElideRight, messageRect.width());
    painter->drawText(messageRect, Qt::AlignVCenter, message);
    painter->restore();
  }

  // Only the height is fixed. With uniform row heights on, the tree can take this one height for
  // every row.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
  }
};

}  // namespace

LogWindow::LogWindow(LogWindowController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller), list_(new QTreeWidget(this)) {
  setObjectName("logWindow");
  setWindowTitle("Tessaly");
  resize(715, 472);
  setMinimumSize(720, 472);
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, Artwork::color("window_color"));
  setPalette(background);

  auto* header = new QHBoxLayout;
  auto* logo = new QLabel(this);
  logo->setPixmap(Artwork::pixmap("status_icon", 20));
  auto* caption = new QLabel("Tessaly -- 识别技术由科大讯飞提供支持", this);
  caption->setObjectName("logCaption");
  auto* about = new QPushButton("关于我们", this);
  about->setObjectName("aboutButton");
  about->setFlat(true);
  about->setCursor(Qt::PointingHandCursor);
  connect(about, &QPushButton::clicked, this, [this] { controller_.about(); });
  header->addWidget(logo);
  header->addWidget(caption);
  header->addStretch();
  header->addWidget(about);

  list_->setObjectName("logList");
  list_->setColumnCount(1);
  list_->setHeaderHidden(true);
  list_->setUniformRowHeights(true);
  list_->setItemDelegate(new LogRowDelegate(list_));
  // Root decoration stays on so that records with nested entries show an expander.
  list_->setRootIsDecorated(true);
  list_->setFrameShape(QFrame::NoFrame);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 12);
  layout->addLayout(header);
  layout->addWidget(list_);

  // Centres the window on the primary screen's available area; this is skipped when no screen is
  // reported.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // The window is registered as the view before the first load, so the controller has its view
  // before any reload.
  controller_.setView(this);
  reload();
}

// Builds one item, plus one child item per entry of record.array, recursing to any depth. The row
// text comes from LogWindowController::rowFor, while the tooltip carries the record's full
// message, which the delegate may cut. A missing icon is stored as an empty string, which the
// delegate skips. The caller owns the returned item until it is added to the tree.
QTreeWidgetItem* LogWindow::itemFor(const LogInfo& record) const {
  const LogRow row = LogWindowController::rowFor(record);
  auto* item = new QTreeWidgetItem;
  item->setData(0, kTimeRole, QString::fromStdString(row.time));
  item->setData(0, kIconRole, row.icon ? QString::fromStdString(*row.icon) : QString());
  item->setData(0, kMessageRole, QString::fromStdString(row.message));
  item->setToolTip(0, QString::fromStdString(record.message));
  for (const LogInfo& child : record.array) item->addChild(itemFor(child));
  return item;
}

void LogWindow::reload() {
  // Checked before clearing, so the list follows new records only if it was already scrolled to
  // the end. An empty list has value 0 and maximum 0, so it counts as at the end.
  const bool atBottom =
      list_->verticalScrollBar()->value() == list_->verticalScrollBar()->maximum();
  list_->clear();
  QList<QTreeWidgetItem*> items;
  for (const LogInfo& record : controller_.dataArray()) items.append(itemFor(record));
  // All top-level items are added in one call rather than one at a time.
  list_->addTopLevelItems(items);
  if (atBottom) list_->scrollToBottom();
}

// show makes a hidden window visible, raise puts it above other windows, and activateWindow gives
// it the keyboard focus.
void LogWindow::bringToFront() {
  show();
  raise();
  activateWindow();
}
