/*
 * Qt view of the voice-control page: a header with a title, a caption and an on/off image switch,
 * a framed scrolling list of sample commands, and a note at the bottom. The view is also the
 * ControlPageView of its own ControlPageModel. Clicks on the switch go to the model, and the model
 * pushes the mode back through setModeOn. initView builds the widgets on its first call only. On
 * every call it asks the model to refresh the switch from the stored setting.
 */
#include "control/ui/QvControlView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "core/ui/PageRow.h"

namespace {

using pagerow::label;

}  // namespace

// The model only stores a reference to this object as its view; it is not called before initView.
QvControlView::QvControlView(QvConfig& config, QWidget* parent)
    : PageView(parent), model_(config, *this) {
  setObjectName("controlPage");
}

void QvControlView::initView() {
  // The switch doubles as the built marker, because building again would give this widget a second
  // layout.
  if (controlOpenSwitch) {  // built once; shown again after another page
    model_.setData();
    return;
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 24, 28, 16);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  layout->addSpacing(14);
  layout->addWidget(buildCommands(), 1);
  layout->addSpacing(10);
  QLabel* note = label("· 打字模式下，则无法使用智能控制", "sub_text_color", this);
  note->setObjectName("controlNote");
  layout->addWidget(note);
  // The switch is synced only once it exists; before that, setModeOn does nothing.
  model_.setData();
}

QWidget* QvControlView::buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* column = new QVBoxLayout();
  column->setSpacing(6);
  QLabel* title = pagerow::heading("智能模式", header);
  QLabel* caption =
      label("按住语音键说出口令，打开应用、搜索网页、查询天气与新闻", "sub_text_color", header);
  caption->setObjectName("pageCaption");
  column->addWidget(title);
  column->addWidget(caption);
  row->addLayout(column, 1);
  controlOpenSwitch = new QvImageSwitch(0, header);
  controlOpenSwitch->setObjectName("controlOpenSwitch");
  // The click's int argument is ignored; the model decides the state and sets it back through
  // setModeOn.
  controlOpenSwitch->setAction([this](int) { model_.imageClick(); });
  row->addWidget(controlOpenSwitch, 0, Qt::AlignVCenter);
  return header;
}

QWidget* QvControlView::buildCommands() {
  auto* area = new QFrame(this);
  area->setObjectName("commandArea");
  area->setStyleSheet(
      QStringLiteral("#commandArea { background: %1; border: 1px solid %2;"
                     " border-radius: 8px; }")
          .arg(Artwork::color("item_color").name(), Artwork::color("line_color").name()));
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(18, 14, 6, 10);
  column->setSpacing(8);
  QLabel* heading = label("试一试这些口令", "title_text_color", area);
  heading->setObjectName("commandHeading");
  QFont font = heading->font();
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  column->addWidget(heading);

  auto* scroll = new QScrollArea(area);
  scroll->setObjectName("commandList");
  scroll->setFrameShape(QFrame::NoFrame);
  // Resizable, so the list widget takes the area's width and only the vertical direction scrolls.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                     "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                     "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                     " min-height: 24px; }"
                     "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                     "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
          .arg(Artwork::color("line_color").darker(115).name()));
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  // The right margin keeps the text clear of the 6-pixel scroll bar styled above.
  rows->setContentsMargins(0, 0, 12, 0);
  rows->setSpacing(10);
  for (const auto& command : ControlPageModel::sampleCommands()) {
    QLabel* line = label(QString::fromStdString("“" + command + "”"), "text_color", list);
    line->setObjectName("command");
    rows->addWidget(line);
  }
  // The stretch keeps the rows packed at the top when the list is shorter than the area.
  rows->addStretch();
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  return area;
}

void QvControlView::setModeOn(bool on) {
  // Null until initView has built the header, and then the call does nothing.
  if (controlOpenSwitch) controlOpenSwitch->setOn(on);
}
