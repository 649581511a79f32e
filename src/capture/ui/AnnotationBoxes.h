#pragma once

#include <QWidget>

#include "capture/ToolStyle.h"

class QTextEdit;

namespace capture {

// The box the user types a text or label annotation into. Its top-left corner stays where the
// user clicked; it grows right and down as the text grows, with room for the next characters.
class AnnotationBox : public QWidget {
 public:
  AnnotationBox(QWidget* parent, QPoint press, const ToolStyle& style);
  void setStyle(const ToolStyle& style);
  QString text() const;
  // Where the typed text sits, in the parent's coordinates (the annotation draws it there).
  virtual QRect textFrame() const = 0;
  void focusEditor();

 protected:
  void refit();
  // Space around the editor: left, top, right, bottom.
  virtual QMargins padding() const = 0;
  virtual QColor textColor() const = 0;
  ToolStyle style_;
  QTextEdit* editor_;
  QPoint press_;
};

// Text: a light-grey rounded frame around the editor, the text in the tool's colour.
class ScreenShotEidtView final : public AnnotationBox {
 public:
  ScreenShotEidtView(QWidget* parent, QPoint press, const ToolStyle& style);
  QRect textFrame() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  QMargins padding() const override { return {4, 4, 4, 4}; }
  QColor textColor() const override;
};

// Label: the finished label's dot and dark body as a preview, white text.
class ScreenShotLabelEditView final : public AnnotationBox {
 public:
  ScreenShotLabelEditView(QWidget* parent, QPoint press, const ToolStyle& style);
  QRect textFrame() const override { return geometry(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QMargins padding() const override;
  QColor textColor() const override { return Qt::white; }
};

}  // namespace capture
