/*
 * Builds the typing page on the first initView and connects its controls to InputSettings, which
 * calls back through the InputSettingsView setters to show values. The page is a header above a
 * three-column grid of section title, description and control, with a separator between sections.
 * Controls carry tags: each click passes the tag to InputSettings, and a chosen list row comes
 * back through dropDownSelect. The setters use controls that are null until initView has built
 * them.
 */
#include "session/ui/QvInputView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "core/ui/PageRow.h"

namespace {

// These are minimum row heights in pixels; only the key-field row uses the compact one.
constexpr int kRowHeight = 38;
// This is the width of each of the two key fields; the other drop-down fields use makeField's
// default of 150.
constexpr int kKeyFieldWidth = 100;
constexpr int kCompactRowHeight = 34;

using pagerow::label;
using pagerow::separator;

}  // namespace

QvInputView::QvInputView(QvConfig& config, core::NotificationCenter& center, QWidget* parent,
                         std::string dictationEngine)
    : PageView(parent),
      settings_(config, center, *this),
      dictationEngine_(std::move(dictationEngine)) {
  setObjectName("inputPage");
}

void QvInputView::initView() {
  // asrOpenSwitch is set inside buildSettings, so a non-null value means the widgets already exist
  // and later calls return at once.
  if (asrOpenSwitch) return;  // built once
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 24, 28, 16);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  layout->addSpacing(14);
  layout->addWidget(buildSettings());
  layout->addStretch();
  // There are three list views: the language list, the effect list, and one list shared by both
  // key fields, which are told apart by the tag passed to open.
  asrDropView = new QvDropdownSelectView(this);
  asrDropView->setObjectName("asrDropView");
  effectDropView = new QvDropdownSelectView(this);
  effectDropView->setObjectName("effectDropView");
  keyDropView = new QvDropdownSelectView(this);
  keyDropView->setObjectName("keyDropView");
  for (QvDropdownSelectView* list : {asrDropView, effectDropView, keyDropView}) {
    list->setSelect([this](int64_t index, const std::string& value, int tag) {
      settings_.dropDownSelect(index, value, tag);
    });
  }
  // This comes last because it fills the controls built above with the stored values, through the
  // setters below.
  settings_.setData();
}

QWidget* QvInputView::buildHeader() {
  auto* header = new QWidget(this);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* title = pagerow::heading("打字", header);
  QLabel* caption = label("按住鼠标语音键说话，松开后文字输入到当前应用", "sub_text_color", header);
  caption->setObjectName("pageCaption");
  // The engine in use sits beside the title: the page has no height left for another row.
  auto* top = new QHBoxLayout;
  top->addWidget(title);
  top->addStretch();
  // With an empty engine name there is no label, and the title stands alone.
  if (!dictationEngine_.empty()) {
    QLabel* engine =
        label(QStringLiteral("识别引擎：%1").arg(QString::fromStdString(dictationEngine_)),
              "sub_text_color", header);
    engine->setObjectName("asrEngine");
    top->addWidget(engine, 0, Qt::AlignBottom);
  }
  column->addLayout(top);
  column->addWidget(caption);
  return header;
}

QWidget* QvInputView::buildSettings() {
  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(0);
  grid->setColumnMinimumWidth(0, 96);
  grid->setColumnStretch(1, 1);
  int row = 0;
  // One row: the section title (first row of a section only), a description, the control.
  // Descriptions are grey; a row that names its own setting (the typing switches) is not.
  auto addRow = [&](const char* section, const QString& text, QWidget* control,
                    bool namesSetting = false) {
    // Every widget of the row is returned, so a caller can later hide the whole row, as
    // setAsrOpenVisible does.
    std::vector<QWidget*> widgets;
    // A separator spanning all three columns takes its own grid row above each section except the
    // first.
    if (section && row > 0) {
      widgets.push_back(separator(box));
      grid->addWidget(widgets.back(), row++, 0, 1, 3);
    }
    if (section) {
      widgets.push_back(label(section, "title_text_color", box, true));
      grid->addWidget(widgets.back(), row, 0, Qt::AlignVCenter);
    }
    widgets.push_back(label(text, namesSetting ? "text_color" : "sub_text_color", box));
    grid->addWidget(widgets.back(), row, 1);
    widgets.push_back(control);
    grid->addWidget(control, row, 2, Qt::AlignRight | Qt::AlignVCenter);
    // Trace: the first section starts at row 0 with no separator and leaves row at 1. The next
    // section puts its separator in row 1, its content in row 2, and leaves row at 3.
    grid->setRowMinimumHeight(row++, kRowHeight);
    return widgets;
  };
  // The two radio buttons sit side by side in an exclusive QButtonGroup, so checking one unchecks
  // the other.
  auto pair = [box](QRadioButton* a, QRadioButton* b) {
    auto* holder = new QWidget(box);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(18);
    line->addWidget(a);
    line->addWidget(b);
    auto* group = new QButtonGroup(holder);
    group->addButton(a);
    group->addButton(b);
    return holder;
  };

  asrOpenSwitch = makeSwitch(InputSettings::kAsrOpenTag, "asrOpenSwitch");
  // The voice-key switch gets imageClick here, while makeSwitch gives the other switches
  // clickActionDeal.
  asrOpenSwitch->setAction([this](int tag) { settings_.imageClick(tag); });
  // The voice-key row is what refreshA5 hides.
  asrOpenRow_ = addRow("打字模式", "语音键用于语音打字", asrOpenSwitch);
  asrLan = makeField(InputSettings::kAsrLanListTag, "asrLan");
  addRow("识别语种", "说话所用的语言", asrLan);
  longClickBtn = makeRadio(InputSettings::kLongPressTag, "长按模式", "longClickBtn");
  shortClickBtn = makeRadio(InputSettings::kShortPressTag, "短按模式", "shortClickBtn");
  addRow("语音输入设置", "按住说话，或按一下开始、再按一下结束", pair(longClickBtn, shortClickBtn));
  // Keyboards without F20 and F19 dictate with keys of the user's choice.
  asrKey = makeField(InputSettings::kAsrKeyListTag, "asrKey", kKeyFieldWidth);
  traKey = makeField(InputSettings::kTraKeyListTag, "traKey", kKeyFieldWidth);
  auto* keyFields = new QWidget(box);
  auto* keyLine = new QHBoxLayout(keyFields);
  keyLine->setContentsMargins(0, 0, 0, 0);
  keyLine->setSpacing(8);
  keyLine->addWidget(asrKey);
  keyLine->addWidget(traKey);
  asrKey->setToolTip("语音打字键");
  traKey->setToolTip("语音翻译键");
  addRow(nullptr, "键盘语音键（打字/翻译）", keyFields);
  // A little tighter than the others, so the page still fits its area.
  grid->setRowMinimumHeight(row - 1, kCompactRowHeight);
  punSwitch = makeSwitch(InputSettings::kPunTag, "punSwitch");
  enterSwitch = makeSwitch(InputSettings::kEnterTag, "enterSwitch");
  corrSwitch = makeSwitch(InputSettings::kCorrTag, "corrSwitch");
  addRow("打字设置", "去除标点", punSwitch, true);
  addRow(nullptr, "打完字后模拟回车键", enterSwitch, true);
  addRow(nullptr, "中文打字采用自动修正模式", corrSwitch, true);
  IconAndVolumeBtn = makeRadio(InputSettings::kIconAndTextTag, "图标+文字", "IconAndVolumeBtn");
  volumeBtn = makeRadio(InputSettings::kVolumeTag, "音量条", "volumeBtn");
  addRow("打字图标设置", "说话时屏幕右下角的提示", pair(IconAndVolumeBtn, volumeBtn));
  effect = makeField(InputSettings::kEffectListTag, "effect");
  addRow("打字效果设置", "文字输入的方式", effect);
  return box;
}

QvImageSwitch* QvInputView::makeSwitch(int tag, const char* name) {
  auto* s = new QvImageSwitch(tag, this);
  s->setObjectName(name);
  if (tag != InputSettings::kAsrOpenTag) {
    s->setAction([this](int t) { settings_.clickActionDeal(t); });
  }
  return s;
}

QRadioButton* QvInputView::makeRadio(int tag, const char* title, const char* name) {
  auto* button = new QRadioButton(title, this);
  button->setObjectName(name);
  button->setCursor(Qt::PointingHandCursor);
  QPalette palette = button->palette();
  palette.setColor(QPalette::WindowText, Artwork::color("text_color"));
  button->setPalette(palette);
  // clicked, not toggled: one call per choice of the user, none when the logic sets it.
  connect(button, &QRadioButton::clicked, this, [this, tag] { settings_.checkClick(tag); });
  return button;
}

QPushButton* QvInputView::makeField(int listTag, const char* name, int width) {
  // The field only asks InputSettings to open its list; showDropList later opens the rows against
  // this field.
  QPushButton* field = pagerow::dropDownField(name, width, this);
  connect(field, &QPushButton::clicked, this, [this, listTag] { settings_.openList(listTag); });
  return field;
}

void QvInputView::setAsrOpen(bool on) {
  asrOpenSwitch->setOn(on);
}

void QvInputView::setAsrOpenVisible(bool visible) {
  // The title, description and switch of the voice-key row are hidden or shown together.
  for (QWidget* widget : asrOpenRow_) widget->setVisible(visible);
}

void QvInputView::setAsrLanText(const std::string& name) {
  asrLan->setText(QString::fromStdString(name));
}

// Both buttons are set so the pair always matches the stored mode.
void QvInputView::setLongPress(bool longPress) {
  longClickBtn->setChecked(longPress);
  shortClickBtn->setChecked(!longPress);
}

// Tags other than the three typing-switch tags are ignored.
void QvInputView::setSwitch(int tag, bool on) {
  if (tag == InputSettings::kPunTag) punSwitch->setOn(on);
  if (tag == InputSettings::kEnterTag) enterSwitch->setOn(on);
  if (tag == InputSettings::kCorrTag) corrSwitch->setOn(on);
}

void QvInputView::setIconAndText(bool iconAndText) {
  IconAndVolumeBtn->setChecked(iconAndText);
  volumeBtn->setChecked(!iconAndText);
}

void QvInputView::setEffectText(const std::string& text) {
  effect->setText(QString::fromStdString(text));
}

// Each tag opens its list against the field it belongs to, and an unknown tag opens nothing. Both
// key tags share keyDropView.
void QvInputView::showDropList(int tag, const std::vector<std::string>& rows) {
  if (tag == InputSettings::kAsrLanListTag) asrDropView->open(tag, rows, asrLan);
  if (tag == InputSettings::kEffectListTag) effectDropView->open(tag, rows, effect);
  if (tag == InputSettings::kAsrKeyListTag) keyDropView->open(tag, rows, asrKey);
  if (tag == InputSettings::kTraKeyListTag) keyDropView->open(tag, rows, traKey);
}

void QvInputView::setVoiceKeyText(int tag, const std::string& label) {
  // Any tag other than the typing-key tag writes the translation key field.
  QPushButton* field = tag == InputSettings::kAsrKeyListTag ? asrKey : traKey;
  if (field) field->setText(QString::fromStdString(label));
}
