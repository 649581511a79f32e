/*
 * The translation settings page builds its widgets once. These are a header and a three-column
 * grid of rows: section title, text, and control. It forwards every switch, field click and list
 * choice to model_. The model answers through the private view methods, which set the switches,
 * field texts and enabled states, and open or close the list. One dropdown list serves all four
 * language fields. Each field is found in fields_ by the model's tag. So every field must exist
 * before the model is started, and that only happens at the end of initView.
 */
#include "translate/ui/QvTraslationView.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include "core/ui/PageRow.h"

namespace {

// Minimum height given to each grid row by addRow, separator rows included.
constexpr int kRowHeight = 34;
// Fixed width of each of the four language dropdown fields.
constexpr int kFieldWidth = 150;

using pagerow::label;
using pagerow::separator;

}  // namespace

QvTraslationView::QvTraslationView(QvConfig& config, core::NotificationCenter& center,
                                   platform::Loop& loop, QWidget* parent)
    : PageView(parent), model_(config, center, loop, *this) {
  setObjectName("translationPage");
}

QvTraslationView::~QvTraslationView() {
  // Cancels the model first, while the page's widgets still exist.
  model_.cancelView();
}

void QvTraslationView::initView() {
  // traOpenSwitch is set only in buildSettings, so a non-null value means the page is built;
  // building again would add a second layout to this widget.
  if (traOpenSwitch) {  // built once; shown again after another page
    model_.start();
    return;
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 24, 28, 16);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  layout->addSpacing(10);
  layout->addWidget(buildSettings());
  layout->addStretch();
  dropDownView = new QvDropdownSelectView(this);
  dropDownView->setObjectName("dropDownView");
  // The filter lets eventFilter see the list's Hide event, whatever hid it, and tell the model.
  dropDownView->installEventFilter(this);
  // The list hands back the chosen row's index, its text and the tag it was opened with, which is
  // how one list serves all four fields.
  dropDownView->setSelect([this](int64_t index, const std::string& value, int tag) {
    model_.dropDownSelect(index, value, tag);
  });
  // Started only after all four fields are in fields_, because the model's callbacks index that
  // array.
  model_.start();
}

QWidget* QvTraslationView::buildHeader() {
  auto* header = new QWidget(this);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* title = pagerow::heading("翻译", header);
  QLabel* caption =
      label("语音翻译与划词翻译，译文输入到当前应用或显示在鼠标旁", "sub_text_color", header);
  caption->setObjectName("pageCaption");
  column->addWidget(title);
  column->addWidget(caption);
  return header;
}

QWidget* QvTraslationView::buildSettings() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(0);
  grid->setColumnMinimumWidth(0, 96);
  grid->setColumnStretch(1, 1);
  // Shared grid row counter; separators take rows of their own, so it is not the number of
  // settings.
  int row = 0;
  // One row: the section title (first row of a section only), a text, the control if any.
  auto addRow = [&](const char* section, const QString& text, QWidget* control,
                    const char* colour = "text_color") {
    std::vector<QWidget*> widgets;
    // A separator precedes every section title except the first one, on a full-width row. For
    // example, "语音翻译设置" arrives at row 1, so the separator takes row 1 and the title row 2.
    if (section && row > 0) {
      widgets.push_back(separator(box));
      grid->addWidget(widgets.back(), row++, 0, 1, 3);
    }
    if (section) {
      widgets.push_back(label(section, "title_text_color", box, true));
      grid->addWidget(widgets.back(), row, 0, Qt::AlignVCenter);
    }
    widgets.push_back(label(text, colour, box));
    grid->addWidget(widgets.back(), row, 1);
    if (control) {
      widgets.push_back(control);
      grid->addWidget(control, row, 2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The returned widgets let a caller show or hide the whole row at once.
    grid->setRowMinimumHeight(row++, kRowHeight);
    return widgets;
  };

  traOpenSwitch = new QvImageSwitch(0, box);
  traOpenSwitch->setObjectName("traOpenSwitch");
  traOpenSwitch->setAction([this](int) { model_.imageClick(); });
  // The first section has no separator, so modeRow_ holds exactly the title, the text and the
  // switch that setModeVisible toggles.
  modeRow_ = addRow("翻译模式", "语音键用于语音翻译", traOpenSwitch, "sub_text_color");

  addRow("语音翻译设置", "长按“翻译键”，进行语音翻译", nullptr, "sub_text_color");
  addRow(nullptr, "识别语种", makeField(TranslatePageModel::kAsrTag, "dropDownAsr"));
  addRow(nullptr, "翻译语种", makeField(TranslatePageModel::kTraTag, "dropDownTra"));

  addRow("划词翻译设置", "选中一段文字短按“翻译键”，进行划词翻译", nullptr, "sub_text_color");
  punSwitch = new QvImageSwitch(0, box);
  punSwitch->setObjectName("punSwitch");
  // The switch only notifies the model; its on state comes back through setChToEn.
  punSwitch->setAction([this](int) { model_.changeCHTranEN(); });
  addRow(nullptr, "中英互译", punSwitch);
  addRow(nullptr, "识别语种", makeField(TranslatePageModel::kHCAsrTag, "dropDownHCAsr"));
  addRow(nullptr, "翻译语种", makeField(TranslatePageModel::kHCTraTag, "dropDownHCTra"));
  return box;
}

QPushButton* QvTraslationView::makeField(int tag, const char* name) {
  QPushButton* field = pagerow::dropDownField(name, kFieldWidth, this, /*greyWhenDisabled=*/true);
  connect(field, &QPushButton::clicked, this, [this, tag] { model_.dropDownClick(tag); });
  // The tag is the index into fields_, which has four slots, so each tag must be below 4.
  fields_[static_cast<std::size_t>(tag)] = field;
  return field;
}

bool QvTraslationView::eventFilter(QObject* watched, QEvent* event) {
  // The event is always passed on, so the base filter still sees it.
  if (watched == dropDownView && event->type() == QEvent::Hide) model_.listHidden();
  return PageView::eventFilter(watched, event);
}

void QvTraslationView::setModeOn(bool on) {
  traOpenSwitch->setOn(on);
}

void QvTraslationView::setModeVisible(bool visible) {
  for (QWidget* widget : modeRow_) widget->setVisible(visible);
}

void QvTraslationView::setDropDownText(int tag, const std::string& name) {
  fields_[static_cast<std::size_t>(tag)]->setText(QString::fromStdString(name));
}

void QvTraslationView::setChToEn(bool on) {
  punSwitch->setOn(on);
  // Automatic direction: the select-text languages are not used, so they cannot be chosen.
  fields_[TranslatePageModel::kHCAsrTag]->setEnabled(!on);
  fields_[TranslatePageModel::kHCTraTag]->setEnabled(!on);
}

void QvTraslationView::openDropDownList(int tag, const std::vector<std::string>& rows) {
  // The field clicked, looked up by tag, is passed along with the tag the list will hand back on a
  // choice.
  dropDownView->open(tag, rows, fields_[static_cast<std::size_t>(tag)]);
}

void QvTraslationView::closeDropDownList() {
  dropDownView->hide();
}
