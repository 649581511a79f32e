/*
 * A frameless pop-up list that a caller fills and places under a field with open; it reports the
 * chosen row through the Select callback. The tag passed to open is kept, so one pop-up can serve
 * several fields and the callback can tell which field it was opened for. As a Qt::Popup it closes
 * on a click outside, and in that case nothing is reported.
 */
#include "core/ui/QvDropdownSelectView.h"

#include <QVBoxLayout>

#include "core/ui/Artwork.h"

namespace {
constexpr int kRowHeight = 30;
}

QvDropdownSelectView::QvDropdownSelectView(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), list_(new QListWidget(this)) {
  setObjectName("dropdownSelectView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  list_->setObjectName("dropdownList");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // QString::arg replaces every occurrence of the lowest-numbered marker. The first call fills %1
  // to %3, including their repeats, then %4 becomes the item height of 28 (kRowHeight 30 less 2),
  // and %5 the highlight colour.
  setStyleSheet(QStringLiteral("QvDropdownSelectView, QListWidget { background: %1; }"
                               "QWidget#dropdownSelectView { border: 1px solid %2; }"
                               "QListWidget { border: 1px solid %2; border-radius: 6px;"
                               " padding: 4px; color: %3; outline: 0; }"
                               "QListWidget::item { height: %4px; padding-left: 8px;"
                               " border-radius: 4px; }"
                               "QListWidget::item:hover, QListWidget::item:selected {"
                               " background: %5; color: %3; }")
                    .arg(Artwork::color("page_color").name(), Artwork::color("line_color").name(),
                         Artwork::color("text_color").name())
                    .arg(kRowHeight - 2)
                    .arg(Artwork::color("tab_selected_color").name()));
  connect(list_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { choose(list_->row(item)); });
}

void QvDropdownSelectView::open(int tag, const std::vector<std::string>& rows, QWidget* field) {
  tag_ = tag;
  list_->clear();
  for (const std::string& row : rows) list_->addItem(QString::fromStdString(row));
  // Shows at most six rows. Ten rows give a height of 6 * 30 + 10 = 190 and the rest scroll; an
  // empty list gives a height of 10. The extra 10 points leave room for the list's padding and
  // border.
  const int visibleRows = std::min<int>(static_cast<int>(rows.size()), 6);
  resize(field->width(), visibleRows * kRowHeight + 10);
  // Placed 4 points below the field's bottom-left corner. The position is mapped to global
  // coordinates because the pop-up is a top-level window.
  move(field->mapToGlobal(QPoint(0, field->height() + 4)));
  show();
}

void QvDropdownSelectView::choose(int row) {
  // Rows out of range are ignored, including -1, which row() returns for an item not in the list.
  if (row < 0 || row >= list_->count()) return;
  const std::string value = list_->item(row)->text().toStdString();
  // The pop-up hides before the callback runs, so the callback can reopen it for another field
  // without it being hidden afterwards.
  hide();
  if (select_) select_(row, value, tag_);
}
