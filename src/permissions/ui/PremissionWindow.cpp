/*
 * Builds the permissions window in Qt and turns clicks into the controller's tags: a row's "添加"
 * button sends 2×index and a click elsewhere on the row sends 2×index+1. The controller then
 * drives the window through setRowState, selectRow and showFix, and the rows_ entries hold the
 * widgets those calls change. The top-level widget is held by a QPointer and deleted in the
 * destructor; the other widgets are Qt children of it.
 */
#include "permissions/ui/PremissionWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

constexpr const char* kIllustrations[] = {"accessbility_icon", "listen_event_icon",
                                          "screen_capture_icon"};

// A row reports a click anywhere on it.
class ClickableFrame final : public QWidget {
 public:
  ClickableFrame(std::function<void()> onClick, QWidget* parent)
      : QWidget(parent), onClick_(std::move(onClick)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Fires only when the button is released inside the frame, so pressing and then dragging out
    // cancels the click.
    if (rect().contains(event->position().toPoint())) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// Makes a label with a pixel font size and a text colour taken by name from Artwork.
QLabel* text(const QString& content, int pixels, const char* colour, QWidget* parent) {
  auto* label = new QLabel(content, parent);
  QFont font = label->font();
  font.setPixelSize(pixels);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Artwork::color(colour));
  label->setPalette(palette);
  return label;
}

}  // namespace

PremissionWindow::PremissionWindow(std::function<void(int tag)> buttonAction)
    : buttonAction_(std::move(buttonAction)), window_(new QWidget) {
  window_->setObjectName("premissionWindow");
  window_->setWindowTitle("权限管理");
  window_->setFixedSize(715, 420);
  window_->setAutoFillBackground(true);
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, Artwork::color("window_color"));
  window_->setPalette(palette);

  auto* column = new QVBoxLayout(window_);
  column->setContentsMargins(28, 20, 28, 16);
  QLabel* header =
      text("请授权 Tessaly 所需要的权限，以使用设备语音功能", 16, "text_color", window_);
  QFont bold = header->font();
  bold.setBold(true);
  header->setFont(bold);
  column->addWidget(header);
  column->addSpacing(8);
  auto* body = new QHBoxLayout;
  illustration_ = new QLabel(window_);
  illustration_->setObjectName("premissionIllustration");
  illustration_->setFixedSize(280, 280);
  body->addWidget(illustration_, 0, Qt::AlignTop);
  body->addSpacing(24);
  auto* list = new QVBoxLayout;
  list->setSpacing(8);
  list->addWidget(makeRow(0, "辅助功能", "Tessaly需要“辅助功能”权限用于语音打字文字输入"));
  list->addWidget(
      makeRow(1, "输入监控", "Tessaly需要“输入监控”权限用于检测鼠标、键盘等HID设备连接状态"));
  list->addWidget(makeRow(2, "屏幕录制", "Tessaly需要“屏幕录制”权限用于使用智能截图功能"));
  fix_ = text("", 12, "sub_text_color", window_);
  fix_->setObjectName("premissionFix");
  fix_->setWordWrap(true);
  // Selectable so the user can copy a shown command into a terminal.
  fix_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fix_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  fix_->setFixedWidth(360);
  fix_->setMinimumHeight(64);
  list->addWidget(fix_);
  list->addStretch(1);
  body->addLayout(list, 1);
  column->addLayout(body, 1);
}

PremissionWindow::~PremissionWindow() {
  // If the window was already deleted, the QPointer is null and this delete does nothing.
  delete window_.data();
}

QWidget* PremissionWindow::makeRow(int index, const QString& title, const QString& description) {
  Row& row = rows_[static_cast<std::size_t>(index)];
  // Row 1, for example, sends tag 3 from here and tag 2 from its button.
  row.frame = new ClickableFrame([this, index] { buttonAction_(2 * index + 1); }, window_);
  row.frame->setObjectName(QString("premissionRow%1").arg(index));
  row.frame->setFixedWidth(360);
  row.frame->setMinimumHeight(72);
  // Needed for a style sheet background to paint on a plain QWidget subclass.
  row.frame->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QHBoxLayout(row.frame);
  layout->setContentsMargins(14, 8, 12, 8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  QLabel* name = text(title, 14, "text_color", row.frame);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  texts->addWidget(name);
  QLabel* about = text(description, 11, "sub_text_color", row.frame);
  about->setWordWrap(true);
  texts->addWidget(about);
  row.note = text("", 11, "text_color", row.frame);
  row.note->setObjectName(QString("premissionNote%1").arg(index));
  row.note->setStyleSheet("color:#dc5b78;");
  row.note->setWordWrap(true);
  // Stays hidden until setRowState gives a non-empty note; the done mark below likewise stays
  // hidden until the row is granted.
  row.note->hide();
  texts->addWidget(row.note);
  layout->addLayout(texts, 1);
  row.add = new QPushButton("添加", row.frame);
  row.add->setObjectName(QString("premissionAdd%1").arg(index));
  row.add->setFixedSize(56, 28);
  row.add->setStyleSheet("QPushButton{background:" + Artwork::color("accent_color").name() +
                         ";color:white;border:none;border-radius:4px;}");
  QObject::connect(row.add, &QPushButton::clicked, [this, index] { buttonAction_(2 * index); });
  layout->addWidget(row.add);
  row.done = new QLabel(row.frame);
  row.done->setObjectName(QString("premissionDone%1").arg(index));
  row.done->setPixmap(Artwork::pixmap("iv_finish", 24));
  row.done->hide();
  layout->addWidget(row.done);
  return row.frame;
}

void PremissionWindow::setRowState(int row, bool granted, const std::string& note) {
  // at() throws std::out_of_range for a row outside 0 to 2.
  Row& r = rows_.at(static_cast<std::size_t>(row));
  r.add->setVisible(!granted);
  r.done->setVisible(granted);
  r.note->setText(QString::fromStdString(note));
  r.note->setVisible(!note.empty());
}

void PremissionWindow::selectRow(int row) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool on = static_cast<int>(i) == row;
    // The selector names the frame's object, so the border and background stay off its child
    // labels and button.
    rows_[i].frame->setStyleSheet(
        QString("#premissionRow%1{background:%2;border-radius:6px;border:1px solid %3;}")
            .arg(i)
            .arg(on ? Artwork::color("tab_selected_color").name() : "#ffffff")
            .arg(on ? Artwork::color("accent_color").name() : Artwork::color("line_color").name()));
  }
  illustration_->setPixmap(Artwork::pixmap(kIllustrations[row], 280));
  // Selecting a row clears the previous fix text, so showFix must come after selectRow.
  fix_->clear();
}

void PremissionWindow::showFix(const std::string& content) {
  fix_->setText(QString::fromStdString(content));
}

void PremissionWindow::show() {
  // Centres only a hidden window; showing an open one again leaves it where the user put it. For
  // 715×420 the rect centre is (357, 209), so with a screen centre of (960, 540) the window moves
  // to (603, 331).
  if (!window_->isVisible()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
  }
  // The start-up check opens it by itself: it must not take the focus from where the user types.
  platform::showWithoutActivating(window_);
  // raise brings it above other windows even though showing it did not activate it.
  window_->raise();
}

void PremissionWindow::hide() {
  window_->hide();
}
