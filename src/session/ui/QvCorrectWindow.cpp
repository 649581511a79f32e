/*
 * Draws the correction window from layouts that its controller computes. The pen icon on its own
 * background is made once; the text holder, its field and the close button are deleted and rebuilt
 * on every setLayout. Rects arrive bottom-left-up, and qtRect flips each one against the height of
 * its container. After each rebuild the mask is recomputed from the pieces present.
 */
#include "session/ui/QvCorrectWindow.h"

#include <QFontMetricsF>

#include "core/ui/Artwork.h"
#include "session/VoiceWindowGeometry.h"

using namespace voicewindow;

QvCorrectWindow::QvCorrectWindow(QWidget* parent)
    : QvFloatingWindow(parent),
      penBackground_(new QvWaveBGView(this)),
      pen_(new QLabel(penBackground_)) {
  setObjectName("correctWindow");
  setWindowTitle("Tessaly");
  // The pen's background flips against the full window height kCorrectHeight, and the pen flips
  // against its background's height.
  penBackground_->setGeometry(qtRect(kCorrectBackground, kCorrectHeight));
  pen_->setObjectName("penIcon");
  pen_->setGeometry(qtRect(kCorrectPen, kCorrectBackground.size.height));
  pen_->setPixmap(Artwork::pixmap("pen_icon", static_cast<int>(kCorrectPen.size.width)));
}

QFont QvCorrectWindow::textFont() {
  QFont font;
  // A point of the layout is a pixel here, as the window sizes are.
  font.setPixelSize(static_cast<int>(kCorrectFontPoints));
  return font;
}

double QvCorrectWindow::textWidth(const std::string& text) const {
  return QFontMetricsF(textFont()).horizontalAdvance(QString::fromStdString(text));
}

void QvCorrectWindow::setCloseAction(std::function<void()> action) {
  closeAction_ = std::move(action);
}

void QvCorrectWindow::setLayout(const CorrectWindowLayout& layout) {
  setBottomLeftFrame(layout.frame);
  // The holder, its field and the close button are replaced, as the text grows.
  delete holder_.data();
  // With no holder in the layout, the old one is already deleted and holder_, a QPointer, reads
  // null, so visibleShape leaves it out.
  if (layout.textHolder) {
    holder_ = new QvWaveBGView(this);
    holder_->setObjectName("textHolder");
    holder_->setGeometry(qtRect(*layout.textHolder, kCorrectHeight));
    if (layout.textField) {
      field_ = new QLabel(holder_);
      field_->setObjectName("textField");
      field_->setFont(textFont());
      field_->setTextFormat(Qt::PlainText);
      field_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      QPalette palette = field_->palette();
      palette.setColor(QPalette::WindowText, Artwork::color("text_color"));
      field_->setPalette(palette);
      field_->setGeometry(qtRect(*layout.textField, layout.textHolder->size.height));
      // A text wider than the field shows its end: the words being spoken now.
      field_->setText(QFontMetricsF(textFont())
                          .elidedText(QString::fromStdString(layout.text), Qt::ElideLeft,
                                      layout.textField->size.width));
    }
    holder_->show();
  }
  // The close button is recreated and raised on every layout, so it stays above the new holder
  // made just before it.
  delete close_.data();
  close_ = new QvCloseButton("wave_close_icon_1", static_cast<int>(kCloseSize), this);
  close_->setGeometry(qtRect(layout.closeButton, kCorrectHeight));
  // The lambda reads closeAction_ only when clicked, so setCloseAction may come before or after
  // any setLayout.
  close_->setAction([this] {
    if (closeAction_) closeAction_();
  });
  close_->show();
  close_->raise();
  updateShape();
}

QRegion QvCorrectWindow::visibleShape() const {
  QRegion shape = roundedRegion(penBackground_->geometry(), kBackgroundRadius);
  if (holder_) shape += roundedRegion(holder_->geometry(), kBackgroundRadius);
  if (close_) shape += QRegion(close_->geometry(), QRegion::Ellipse);
  return shape;
}
