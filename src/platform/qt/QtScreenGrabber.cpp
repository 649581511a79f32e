/*
 * Lists the screens by their geometry and captures one screen into a ScreenPicture of 4-byte
 * pixels at the screen's logical size. An index out of range or an empty capture sets problem and
 * leaves no pixels. The black flag comes from looksBlack on the finished picture.
 */
#include "platform/qt/QtScreenGrabber.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstring>

namespace platform {

namespace {

ScreenRect rectOf(const QScreen* screen) {
  const QRect g = screen->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

}  // namespace

std::vector<ScreenRect> QtScreenGrabber::screens() {
  std::vector<ScreenRect> out;
  for (const QScreen* screen : QGuiApplication::screens()) out.push_back(rectOf(screen));
  return out;
}

ScreenPicture QtScreenGrabber::grab(std::size_t screenIndex) {
  ScreenPicture picture;
  const QList<QScreen*> all = QGuiApplication::screens();
  // The index is checked against the current screen list: with two screens, index 2 reports no
  // such screen.
  if (screenIndex >= static_cast<std::size_t>(all.size())) {
    picture.problem = "no such screen";
    return picture;
  }
  QScreen* screen = all[static_cast<qsizetype>(screenIndex)];
  // The frame is set before the capture, so a picture with a problem still carries the screen's
  // geometry.
  picture.frame = rectOf(screen);
  // Window 0 is the root; the coordinates are the screen's own.
  QImage image = screen->grabWindow(0).toImage();
  if (image.isNull()) {
    picture.problem = "the display server gave no picture of the screen";
    return picture;
  }
  // Logical size: a scaled screen is shown at its own size on the overlay.
  if (image.size() != screen->geometry().size())
    image =
        image.scaled(screen->geometry().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  image = image.convertToFormat(QImage::Format_ARGB32);
  picture.width = image.width();
  picture.height = image.height();
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  // Rows are copied one at a time from constScanLine into a tightly packed width-by-height buffer;
  // a 1920-pixel row is 7680 bytes.
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width,
                image.constScanLine(y), static_cast<std::size_t>(picture.width) * 4);
  }
  picture.black = looksBlack(picture);
  return picture;
}

std::string QtScreenGrabber::unavailableReason() const {
  // An empty reason means capture is available.
  if (QGuiApplication::platformName() == QLatin1String("wayland"))
    return "screen capture needs an X11 session (this is a Wayland session)";
  return {};
}

}  // namespace platform
