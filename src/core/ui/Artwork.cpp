/*
 * Resolves artwork names to SVG files in the Qt resource system, and colour names to colours read
 * from a JSON resource. icon and exists only build the path, pixmap renders the SVG at the
 * screen's pixel ratio, and color reads a table loaded once on first use.
 */
#include "core/ui/Artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QString pathOf(const QString& name) {
  return QStringLiteral(":/images/%1.svg").arg(name);
}

const QHash<QString, QColor>& namedColors() {
  static const QHash<QString, QColor> colors = [] {
    QHash<QString, QColor> table;
    QFile file(QStringLiteral(":/colors.json"));
    // A missing or unreadable colours file leaves the table empty, so every name falls back to
    // magenta.
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
      table.insert(it.key(), QColor(it.value().toString()));
    }
    return table;
  }();
  return colors;
}

}  // namespace

bool Artwork::exists(const QString& name) {
  return QFile::exists(pathOf(name));
}

QIcon Artwork::icon(const QString& name) {
  return QIcon(pathOf(name));
}

QPixmap Artwork::pixmap(const QString& name, int size) {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // Example: size 16 at ratio 2 makes a 32×32 pixmap shown at 16×16. The transparent fill leaves a
  // blank image when the SVG is missing or invalid.
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(pathOf(name));
  if (renderer.isValid()) {
    QPainter painter(&pixmap);
    renderer.render(&painter);
  }
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

QColor Artwork::color(const QString& name) {
  return namedColors().value(name, QColor(255, 0, 255));
}
