/*
 * Builds the frame shared by pages: a bold heading at one and a half times the label font in the
 * title colour, a word-wrapped caption in the secondary colour, then the content layout that
 * subclasses fill through content(). A trailing stretch keeps everything at the top, and the
 * placeholder page is this frame with only an object name of its own.
 */
#include "app/ui/PageFrame.h"

#include "core/ui/Artwork.h"

PageFrame::PageFrame(const QString& heading, const QString& caption, QWidget* parent)
    : PageView(parent), content_(new QVBoxLayout) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 24, 28, 24);
  layout->setSpacing(6);
  auto* title = new QLabel(heading, this);
  title->setObjectName("pageHeading");
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() * 1.5);
  font.setBold(true);
  title->setFont(font);
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, Artwork::color("title_text_color"));
  title->setPalette(palette);
  auto* subtitle = new QLabel(caption, this);
  subtitle->setObjectName("pageCaption");
  // The heading's palette copy is reused, so the caption keeps the heading's other colours and
  // only its text colour changes.
  palette.setColor(QPalette::WindowText, Artwork::color("sub_text_color"));
  subtitle->setPalette(palette);
  subtitle->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(subtitle);
  layout->addSpacing(14);
  layout->addLayout(content_);
  layout->addStretch();
}

PlaceholderPage::PlaceholderPage(const QString& heading, const QString& caption, QWidget* parent)
    : PageFrame(heading, caption, parent) {
  setObjectName("placeholderPage");
}
