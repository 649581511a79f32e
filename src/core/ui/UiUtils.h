#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

// Small view helpers shared by the windows.
class UiUtils {
 public:
  // Sets a button's title in the given colour and font.
  static void btnSetColor(const QColor& color, const QFont& font, const QString& title,
                          QAbstractButton* button);
};
