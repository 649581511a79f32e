/*
 * Builds the editable boxes for text and label annotations: a frameless, transparent, non-wrapping
 * plain-text editor inside a widget that paints its own frame. Every text change and style change
 * runs refit, which resizes both the editor and the box from the text's font metrics and the
 * subclass's padding, keeping the top-left corner at the press point.
 */
#include "capture/ui/AnnotationBoxes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextEdit>

#include "capture/ui/tools/AnnotationPainter.h"
#include "capture/ui/tools/TextTools.h"

namespace capture {

AnnotationBox::AnnotationBox(QWidget* parent, QPoint press, const ToolStyle& style)
    : QWidget(parent), style_(style), editor_(new QTextEdit(this)), press_(press) {
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setLineWrapMode(QTextEdit::NoWrap);
  editor_->setAcceptRichText(false);
  editor_->setAttribute(Qt::WA_TranslucentBackground);
  editor_->viewport()->setAutoFillBackground(false);
  // With no document margin the text starts at the editor's top-left, so textFrame reports where
  // the text really is.
  editor_->document()->setDocumentMargin(0);
  editor_->setObjectName(QStringLiteral("annotationEditor"));
  QObject::connect(editor_, &QTextEdit::textChanged, this, [this] { refit(); });
}

void AnnotationBox::setStyle(const ToolStyle& style) {
  style_ = style;
  refit();
  update();
}

QString AnnotationBox::text() const {
  return editor_->toPlainText();
}

void AnnotationBox::focusEditor() {
  show();
  editor_->setFocus();
}

void AnnotationBox::refit() {
  const QFont font = annotationFont(style_.size);
  editor_->setFont(font);
  editor_->document()->setDefaultFont(font);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::Text, textColor());
  palette.setColor(QPalette::Base, Qt::transparent);
  editor_->setPalette(palette);
  // The palette sets the editor's text colour; setTextColor also sets the current character
  // format, which newly typed text takes.
  editor_->setTextColor(textColor());
  const QFontMetricsF metrics(font);
  double width = 0;
  const QStringList lines = editor_->toPlainText().split(QLatin1Char('\n'));
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const double height = metrics.lineSpacing() * lines.size();
  // Room for the next characters, so the editor need not scroll before the box grows.
  const int textWidth = static_cast<int>(width + style_.size * 1.5) + 2;
  const QMargins pad = padding();
  editor_->setGeometry(pad.left(), pad.top(), textWidth, static_cast<int>(height) + 2);
  setGeometry(press_.x(), press_.y(), pad.left() + textWidth + pad.right(),
              pad.top() + static_cast<int>(height) + 2 + pad.bottom());
}

ScreenShotEidtView::ScreenShotEidtView(QWidget* parent, QPoint press, const ToolStyle& style)
    : AnnotationBox(parent, press, style) {
  // Called here rather than in the base constructor, because padding and textColor are pure
  // virtual and a call from there would not reach this class.
  refit();
}

QColor ScreenShotEidtView::textColor() const {
  return qColorOf(style_.color);
}

QRect ScreenShotEidtView::textFrame() const {
  // The editor's place inside the box, moved by the box's own position, gives the text's place in
  // parent coordinates.
  return editor_->geometry().translated(geometry().topLeft());
}

void ScreenShotEidtView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

ScreenShotLabelEditView::ScreenShotLabelEditView(QWidget* parent, QPoint press,
                                                 const ToolStyle& style)
    : AnnotationBox(parent, press, style) {
  refit();
}

QMargins ScreenShotLabelEditView::padding() const {
  return {LabelTool::kTextLeft, LabelTool::kTextTop, 8, LabelTool::kTextTop};
}

void ScreenShotLabelEditView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  LabelTool::paintFrame(painter, QRectF(rect()), qColorOf(style_.color));
}

}  // namespace capture
