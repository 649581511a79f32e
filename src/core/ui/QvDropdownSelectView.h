#pragma once

#include <QListWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

// A pop-up list under a field: a click on a row closes it and reports the row, its text and the
// list's tag.
class QvDropdownSelectView : public QWidget {
 public:
  using Select = std::function<void(int64_t index, const std::string& value, int tag)>;

  explicit QvDropdownSelectView(QWidget* parent = nullptr);
  // Opens under the field (global coordinates), as wide as it.
  void open(int tag, const std::vector<std::string>& rows, QWidget* field);
  void setSelect(Select select) { select_ = std::move(select); }

  int tag() const { return tag_; }
  QListWidget* list() const { return list_; }
  // Chooses a row as a click on it does.
  void choose(int row);

 private:
  QListWidget* list_;
  int tag_ = -1;
  Select select_;
};
