/*
 * Writes and reads the application's QClipboard: text goes out as plain text, a PNG as its raw
 * image/png bytes, and only text is read back.
 */
#include "platform/qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

void QtPasteboard::setString(const std::string& utf8) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(QString::fromStdString(utf8));
}

bool QtPasteboard::setPng(const std::vector<uint8_t>& png) {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), QByteArray(reinterpret_cast<const char*>(png.data()),
                                                        static_cast<qsizetype>(png.size())));
  QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it
  // Returns true in every case.
  return true;
}

std::optional<std::string> QtPasteboard::string() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // No clipboard data, or data without a text format, gives nullopt, so a clipboard holding only
  // an image reads as absent rather than as an empty string.
  if (!data || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

}  // namespace platform
