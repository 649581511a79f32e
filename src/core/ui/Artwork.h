#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Images and named colours of the application, looked up by their names ("status_icon",
// "log_15", "text_color"...).
class Artwork {
 public:
  static QIcon icon(const QString& name);
  // The image drawn at size × size device-independent pixels (crisp on high-DPI screens).
  static QPixmap pixmap(const QString& name, int size);
  static bool exists(const QString& name);
  // A named colour; a visible magenta for an unknown name so the mistake shows.
  static QColor color(const QString& name);
};
