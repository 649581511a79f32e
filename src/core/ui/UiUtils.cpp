/*
 * Sets a button's text, font and colour; a null button is ignored. The colour goes into both
 * ButtonText and WindowText, so it holds whichever of the two roles the button's style draws its
 * label with.
 */
#include "core/ui/UiUtils.h"

void UiUtils::btnSetColor(const QColor& color, const QFont& font, const QString& title,
                          QAbstractButton* button) {
  if (!button) return;
  button->setText(title);
  button->setFont(font);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::WindowText, color);
  button->setPalette(palette);
}
