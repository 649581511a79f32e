/*
 * Implements the OCR window's view for OCRWindowController. The controller pushes the image, rows,
 * hint, notes and alerts in through the OCRWindowView methods. The window sends clicks, shortcuts,
 * resizes and close requests back through control_. It paints its own dark rounded backdrop and
 * white panel, keeps the decoded image in image_, and rescales it each time the controller calls
 * placeImage. Without a controller, clicks do nothing and closing only hides.
 */
#include "ocr/ui/OCRWindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "core/ui/PageRow.h"

namespace {

constexpr int kPanelWidth = 320;
constexpr int kMargin = 8;
constexpr int kAlertMs = 1500;
constexpr int kRowPadding = 10;
// Red is used for the languages note and for alarm hints, light grey for other hints.
const QColor kRed(0xe5, 0x39, 0x35);
const QColor kLightGrey(0xa0, 0xa4, 0xab);

// Returns nullopt when the dialog is cancelled or no file is picked; a name typed without a suffix
// gets .txt. The dialog stays on top so the always-on-top window cannot cover it.
std::optional<std::string> askWithDialog(QWidget* parent, const std::string& proposed) {
  QFileDialog dialog(parent, QStringLiteral("保存识别文本"), QString::fromStdString(proposed),
                     QStringLiteral("文本 (*.txt);;所有文件 (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("txt");
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

QString styleColor(const QColor& colour) {
  return colour.name(QColor::HexRgb);
}

}  // namespace

OCRWindow::OCRWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      imageView_(new QLabel(this)),
      panel_(new QWidget(this)),
      note_(new QLabel(QStringLiteral("OCR识别仅支持中文和英语"), panel_)),
      engineNote_(new QLabel(panel_)),
      selectAll_(new QCheckBox(QStringLiteral("全选"), panel_)),
      list_(new QListWidget(panel_)),
      hint_(new QLabel(panel_)),
      alert_(new QLabel(this)),
      askPath_(askWithDialog) {
  setObjectName("ocrWindow");
  setWindowTitle(QStringLiteral("图片转文字"));
  // The backdrop is painted in paintEvent with partial alpha, which needs a translucent window.
  setAttribute(Qt::WA_TranslucentBackground);
  const QSize size(static_cast<int>(OCRWindowController::kWidth),
                   static_cast<int>(OCRWindowController::kHeight));
  setMinimumSize(size);
  resize(size);

  imageView_->setObjectName("imageView");
  panel_->setObjectName("panel");

  note_->setObjectName("languagesNote");
  // The 12-pixel font is shared by the languages note, the engine note and the select-all box.
  QFont small = note_->font();
  small.setPixelSize(12);
  note_->setFont(small);
  note_->setStyleSheet("color: " + styleColor(kRed) + ";");
  engineNote_->setObjectName("engineNote");
  engineNote_->setFont(small);
  engineNote_->setWordWrap(true);
  engineNote_->setStyleSheet("color: " + Artwork::color("sub_text_color").name() + ";");

  selectAll_->setObjectName("selectAll");
  selectAll_->setFont(small);
  selectAll_->setFocusPolicy(Qt::NoFocus);
  selectAll_->setStyleSheet(
      "QCheckBox::indicator { width: 16px; height: 16px; }"
      "QCheckBox::indicator:unchecked { image: url(:/images/check_false.svg); }"
      "QCheckBox::indicator:checked { image: url(:/images/check_true.svg); }");
  // The controller decides the tick: a click asks it, and it sets the box.
  connect(selectAll_, &QCheckBox::clicked, this, [this](bool) {
    if (control_) control_->checkAllContent();
  });

  QToolButton* copy = makeButton("copyButton", "copy_icon", QStringLiteral("复制"));
  connect(copy, &QToolButton::clicked, this, [this] {
    if (control_) control_->copyClick();
  });
  QToolButton* save = makeButton("saveButton", "save_icon", QStringLiteral("保存"));
  connect(save, &QToolButton::clicked, this, [this] {
    if (control_) control_->saveClick();
  });

  list_->setObjectName("lineList");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setWordWrap(true);
  list_->setIconSize(QSize(16, 16));
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont rowFont = list_->font();
  rowFont.setPixelSize(14);
  list_->setFont(rowFont);
  list_->setStyleSheet(
      "QListWidget { background: transparent; color: " + Artwork::color("text_color").name() +
      "; } QListWidget::item { border-bottom: 1px solid " + Artwork::color("line_color").name() +
      "; }");
  // The row index as the list shows it, which follows the order of the rows last passed to
  // showRows.
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (control_) control_->rowClicked(static_cast<std::size_t>(list_->row(item)));
  });

  hint_->setObjectName("hint");
  QFont hintFont = hint_->font();
  hintFont.setPixelSize(16);
  hint_->setFont(hintFont);
  hint_->setWordWrap(true);
  hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The hint and the list share the panel's stretch slot; showHint and showRows each show one and
  // hide the other.
  hint_->hide();

  auto* bar = new QHBoxLayout;
  bar->setSpacing(4);
  bar->addWidget(selectAll_);
  bar->addStretch();
  bar->addWidget(copy);
  bar->addWidget(save);

  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);
  column->addWidget(note_);
  column->addWidget(engineNote_);
  column->addLayout(bar);
  column->addWidget(list_, 1);
  column->addWidget(hint_, 1);

  alert_->setObjectName("alert");
  alert_->setAlignment(Qt::AlignCenter);
  alert_->setStyleSheet(
      "QLabel { background: rgba(31, 35, 41, 215); color: white; border-radius: 6px;"
      " padding: 8px 16px; }");
  alert_->hide();

  auto* all = new QShortcut(QKeySequence::SelectAll, this);
  connect(all, &QShortcut::activated, this, [this] {
    if (control_) control_->checkAllContent();
  });
  auto* copyKey = new QShortcut(QKeySequence::Copy, this);
  // The copy and save shortcuts click the buttons, so keys and clicks reach the controller by one
  // path.
  connect(copyKey, &QShortcut::activated, copy, &QToolButton::click);
  auto* saveKey = new QShortcut(QKeySequence::Save, this);
  connect(saveKey, &QShortcut::activated, save, &QToolButton::click);
  // Places the panel for the initial size; resizeEvent does it again for each later size.
  layoutPanel();
}

QToolButton* OCRWindow::makeButton(const char* name, const char* image, const QString& tip) {
  QToolButton* button = pagerow::iconButton(name, image, tip, 30, panel_);
  button->setStyleSheet("QToolButton { border-radius: 6px; background: " +
                        Artwork::color("click_color").name() + "; }");
  return button;
}

// On a failed decode the stored image and the shown pixmap are both cleared, so a later placeImage
// draws nothing from the previous capture.
std::optional<OcrSize> OCRWindow::setImage(const std::string& png) {
  QPixmap pixmap;
  if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                           static_cast<uint>(png.size()), "PNG")) {
    image_ = QPixmap();
    imageView_->clear();
    return std::nullopt;
  }
  image_ = pixmap;
  return OcrSize{static_cast<double>(pixmap.width()), static_cast<double>(pixmap.height())};
}

OcrSize OCRWindow::contentSize() const {
  return {static_cast<double>(width()), static_cast<double>(height())};
}

// Frame values are rounded and kept at 1 pixel or more. The pixmap is scaled in physical pixels
// and tagged with the ratio. At ratio 2, a 300×200 frame gets an image fitted inside 600×400 and
// drawn at 300×200 logical size.
void OCRWindow::placeImage(OcrFrame frame) {
  const QSize size(qMax(1, qRound(frame.width)), qMax(1, qRound(frame.height)));
  const qreal ratio = devicePixelRatioF();
  QPixmap drawn = image_.scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  drawn.setDevicePixelRatio(ratio);
  imageView_->setPixmap(drawn);
  imageView_->setGeometry(qRound(frame.x), qRound(frame.y), size.width(), size.height());
}

void OCRWindow::showHint(const std::string& text, Tone tone) {
  list_->hide();
  hint_->setStyleSheet("color: " + styleColor(tone == Tone::alarm ? kRed : kLightGrey) + ";");
  hint_->setText(QString::fromStdString(text));
  hint_->show();
}

void OCRWindow::showRows(const std::vector<OcrRow>& rows) {
  // The scroll position is saved and restored around the rebuild, so ticking a row does not send
  // the list back to the top.
  const int keep = list_->verticalScrollBar() ? list_->verticalScrollBar()->value() : 0;
  list_->clear();
  for (const OcrRow& row : rows) {
    auto* item = new QListWidgetItem(Artwork::icon(row.checked ? "check_true" : "check_false"),
                                     QString::fromStdString(row.text), list_);
    // The row's own height holds the text; the padding keeps its last line from being cut.
    item->setSizeHint(QSize(0, row.height + kRowPadding));
  }
  list_->verticalScrollBar()->setValue(keep);
  hint_->hide();
  list_->show();
}

void OCRWindow::setSelectAll(bool ticked) {
  selectAll_->setChecked(ticked);
}

void OCRWindow::setEngineNote(const std::string& text) {
  engineNote_->setText(QString::fromStdString(text));
}

void OCRWindow::showWindow() {
  if (!isVisible()) {
    // Centred on the primary screen each time it opens again.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      move(area.center() - rect().center());
    }
  }
  // Any alert still showing from the previous opening is hidden.
  alert_->hide();
  show();
  raise();
  activateWindow();
}

void OCRWindow::showAlert(const std::string& text) {
  alert_->setText(QString::fromStdString(text));
  alert_->adjustSize();
  // Centred over the whole window, not only the panel; each call schedules its own hide after
  // kAlertMs.
  alert_->move((width() - alert_->width()) / 2, (height() - alert_->height()) / 2);
  alert_->raise();
  alert_->show();
  QTimer::singleShot(kAlertMs, alert_, &QWidget::hide);
}

void OCRWindow::askSavePath(const std::string& proposedName, PathChosen done) {
  // done is called before askSavePath returns, with nullopt when no path was chosen.
  done(askPath_(this, proposedName));
}

void OCRWindow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Alpha 84 of 255 over the whole window, then the white panel, rounded at 8 pixels, behind
  // panel_'s own rectangle.
  painter.setBrush(QColor(0, 0, 0, 84));
  painter.drawRoundedRect(rect(), 2, 2);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(panel_->geometry(), 8, 8);
}

void OCRWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The panel is placed first, then the controller is asked to lay out the image again for the new
  // size.
  layoutPanel();
  if (control_) control_->layoutImage();
}

void OCRWindow::closeEvent(QCloseEvent* event) {
  // The close is always refused; the controller decides what happens, and with no controller the
  // window just hides.
  event->ignore();
  if (control_) {
    control_->closed();
  } else {
    hide();
  }
}

// Keeps a kPanelWidth panel at the right with kMargin on three sides: at 900×600 it lands at x
// 572, y 8, 320 wide and 584 high.
void OCRWindow::layoutPanel() {
  panel_->setGeometry(width() - kPanelWidth - kMargin, kMargin, kPanelWidth,
                      height() - 2 * kMargin);
}
