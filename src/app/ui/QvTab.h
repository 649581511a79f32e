/*
 * Declares the menu tab widget and the delegate it reports clicks to by title.
 */
#pragma once

#include <QString>
#include <QWidget>

// One tab of the left menu: an image over a title. Tells its delegate on mouse-up.
class QvTab final : public QWidget {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void tabClicked(const QString& title) = 0;
  };

  QvTab(const QString& image, const QString& title, bool selected, QWidget* parent = nullptr);

  // The tab does not own the delegate; it must stay valid while the tab can be clicked, or be
  // cleared with nullptr.
  void setDelegate(Delegate* delegate) { delegate_ = delegate; }
  void setCheck(bool selected);
  bool isChecked() const { return selected_; }
  const QString& title() const { return title_; }

  QSize sizeHint() const override { return {68, 52}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString image_;
  QString title_;
  bool selected_;
  // Set by the enter and leave events; drawn like selection but with the line colour.
  bool hovered_ = false;
  Delegate* delegate_ = nullptr;
};
