/*
 * This is the Qt window behind the select-text translation. It is a frameless, always-on-top tool
 * window, with a read-only text area above a bar holding close, a notice, save and copy. The
 * window implements SelectTextWindowView for SelectTextWindowControl: the controller calls
 * showText, showAt, showNotice and askSavePath. Button clicks and every hide go back through
 * control_, which stays null until setControl. The save question goes through askPath_, which
 * defaults to a file dialog and can be replaced.
 */
#include "translate/ui/SelectTextWindowWidget.h"

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "core/ui/PageRow.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

// Height of the button bar; paintEvent draws the dividing line this far above the bottom.
constexpr int kBarHeight = 32;
// How long a notice stays before its timer hides it.
constexpr int kNoticeMs = 1500;

// Runs a modal save dialog and yields nullopt on cancel or when no file was chosen. A typed name
// without a suffix gets ".txt", and the dialog stays on top so it is not buried under the
// always-on-top window.
std::optional<std::string> askWithDialog(QWidget* parent, const std::string& proposed) {
  QFileDialog dialog(parent, QString(), QString::fromStdString(proposed),
                     QStringLiteral("文本 (*.txt);;所有文件 (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("txt");
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace

SelectTextWindowWidget::SelectTextWindowWidget(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      content_(new QTextEdit(this)),
      notice_(new QLabel(this)),
      askPath_(askWithDialog) {
  setObjectName("selectTextWindow");
  // Keeps the area outside the rounded rectangle drawn in paintEvent see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  // Without focus, the user's application keeps the keyboard; Escape is caught by the controller's
  // desktop watcher instead.
  platform::neverTakeFocus(this);
  // Fixed at the controller's size, so the frame frameNear clamps to the screen matches the real
  // window.
  setFixedSize(SelectTextWindowControl::kWidth, SelectTextWindowControl::kHeight);

  content_->setObjectName("contentView");
  content_->setReadOnly(true);
  content_->setFrameShape(QFrame::NoFrame);
  content_->setFocusPolicy(Qt::NoFocus);
  content_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Together with the transparent style, this lets the page colour painted in paintEvent show
  // behind the text.
  content_->viewport()->setAutoFillBackground(false);
  content_->setStyleSheet("QTextEdit { background: transparent; padding: 12px 14px 0 14px; }");
  QFont font = content_->font();
  // 15% larger than the default, e.g. 10 pt becomes 11.5 pt.
  font.setPointSizeF(font.pointSizeF() * 1.15);
  content_->setFont(font);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(kBarHeight);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 0, 16, 0);
  row->setSpacing(0);
  QToolButton* close = makeButton("closeButton", "wave_close_icon_1", "关闭");
  // Close only hides; hideEvent then tells the controller.
  connect(close, &QToolButton::clicked, this, &QWidget::hide);
  row->addWidget(close);
  row->addStretch();
  notice_->setObjectName("notice");
  notice_->hide();
  row->addWidget(notice_);
  row->addSpacing(8);
  QToolButton* save = makeButton("saveButton", "save_icon", "保存");
  connect(save, &QToolButton::clicked, this, [this] {
    // Clicks made before setControl do nothing.
    if (control_) control_->saveClick();
  });
  QToolButton* copy = makeButton("copyButton", "copy_icon", "复制");
  connect(copy, &QToolButton::clicked, this, [this] {
    if (control_) control_->copyClick();
  });
  row->addWidget(save);
  row->addWidget(copy);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(content_, 1);
  column->addWidget(bar);
}

QToolButton* SelectTextWindowWidget::makeButton(const char* name, const char* image,
                                                const QString& tip) {
  return pagerow::iconButton(name, image, tip, 32, this);
}

DesktopPoint SelectTextWindowWidget::pointer() const {
  const QPoint at = QCursor::pos();
  return {at.x(), at.y()};
}

DesktopRect SelectTextWindowWidget::screenAreaAt(DesktopPoint point) const {
  QScreen* screen = QGuiApplication::screenAt({point.x, point.y});
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Falls back to a fixed 1280×800 area when there is no screen at all.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  return {area.x(), area.y(), area.width(), area.height()};
}

void SelectTextWindowWidget::showText(const std::string& text, Tone tone) {
  QColor colour = Artwork::color("text_color");
  // Grey for progress, red for errors, and the theme text colour for results.
  if (tone == Tone::Progress) colour = Qt::gray;
  if (tone == Tone::Error) colour = QColor(0xe5, 0x39, 0x35);
  QPalette palette = content_->palette();
  palette.setColor(QPalette::Text, colour);
  content_->setPalette(palette);
  content_->setPlainText(QString::fromStdString(text));
  // The title says the same, for assistive tools and anything that reads the window's state.
  setWindowTitle(QString::fromStdString(text));
}

void SelectTextWindowWidget::showAt(DesktopRect frame) {
  move(frame.x, frame.y);
  // A notice left from the previous showing is cleared.
  notice_->hide();
  platform::showWithoutActivating(this);
  raise();
}

DesktopRect SelectTextWindowWidget::frame() const {
  const QRect f = frameGeometry();
  return {f.x(), f.y(), f.width(), f.height()};
}

void SelectTextWindowWidget::showNotice(const std::string& text) {
  notice_->setText(QString::fromStdString(text));
  notice_->show();
  // Each notice starts its own timer, so a second notice within 1.5 s is hidden when the first
  // timer fires.
  QTimer::singleShot(kNoticeMs, notice_, &QWidget::hide);
}

void SelectTextWindowWidget::askSavePath(const std::string& proposedName, PathChosen done) {
  // done is called before askSavePath returns, because exec blocks until the dialog is answered.
  done(askPath_(this, proposedName));
}

void SelectTextWindowWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Artwork::color("line_color"));
  painter.setBrush(Artwork::color("page_color"));
  // The half-pixel inset keeps the antialiased one-pixel border inside the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter.setPen(Artwork::color("line_color"));
  const int barTop = height() - kBarHeight;
  // The line between text and bar stops one pixel short of each side border.
  painter.drawLine(1, barTop, width() - 2, barTop);
}

void SelectTextWindowWidget::hideEvent(QHideEvent* event) {
  // Every hide passes here, whatever caused it, so the controller always learns the window closed.
  if (control_) control_->closed();
  QWidget::hideEvent(event);
}

// Movable by its background, as it has no title bar.
void SelectTextWindowWidget::mousePressEvent(QMouseEvent* event) {
  // Stores the press point relative to the window's top left, and mouseMoveEvent keeps that
  // offset. For example, a press at (500,300) with the window at (450,280) gives (50,20), and
  // dragging to (600,400) moves the window to (550,380).
  dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SelectTextWindowWidget::mouseMoveEvent(QMouseEvent* event) {
  // Only drags with the left button move the window.
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragFrom_);
}
