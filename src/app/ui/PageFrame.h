#pragma once

#include <QLabel>
#include <QString>
#include <QVBoxLayout>

#include "core/ui/PageView.h"

// The common look of a page: a heading, a one-line caption and the page's content below.
class PageFrame : public PageView {
 public:
  PageFrame(const QString& heading, const QString& caption, QWidget* parent = nullptr);

 protected:
  QVBoxLayout* content() const { return content_; }

 private:
  QVBoxLayout* content_;
};

// A page whose feature this build does not have yet: the frame and its heading only.
class PlaceholderPage final : public PageFrame {
 public:
  PlaceholderPage(const QString& heading, const QString& caption, QWidget* parent = nullptr);
};
