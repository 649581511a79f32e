/*
 * Adapts the platform screen grabber and window list to the capture code: screens and windows as
 * desktop Rects and Points, one overlay per grabbed screen, and a Qt save dialog for the result.
 * openCanvas grabs the screen by index at the moment it is called, so each overlay shows the
 * picture taken when it opened.
 */
#include "capture/ui/QtCaptureDesktop.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "capture/WindowPick.h"
#include "capture/ui/CaptureOverlay.h"

namespace capture {

QtCaptureDesktop::QtCaptureDesktop(platform::ScreenGrabber& grabber,
                                   platform::DesktopWindows& windows)
    : grabber_(grabber), windows_(windows) {}

std::string QtCaptureDesktop::unavailableReason() {
  return grabber_.unavailableReason();
}

std::vector<platform::DesktopWindow> QtCaptureDesktop::windows() {
  return windows_.stacking();
}

std::vector<Rect> QtCaptureDesktop::screens() {
  std::vector<Rect> out;
  for (const platform::ScreenRect& r : grabber_.screens()) out.push_back(rectOf(r));
  return out;
}

std::unique_ptr<CaptureCanvas> QtCaptureDesktop::openCanvas(std::size_t index, CanvasInput& input,
                                                            std::string* problem) {
  platform::ScreenPicture picture = grabber_.grab(index);
  // A grab that reports a problem gives no canvas; the reason is written to `problem` only when
  // the caller passed one.
  if (!picture.problem.empty()) {
    if (problem) *problem = picture.problem;
    return nullptr;
  }
  // The QImage first wraps the grabbed pixels in place, four bytes a pixel; copy gives it its own
  // memory, so it outlives `picture`.
  const QImage image = QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                              picture.height, picture.width * 4, QImage::Format_ARGB32)
                           .copy();
  auto overlay = std::make_unique<CaptureOverlay>(image, rectOf(picture.frame), input);
  overlay->setPictureIsBlack(picture.black);
  return overlay;
}

std::optional<Point> QtCaptureDesktop::pointer() {
  const auto p = windows_.pointer();
  if (!p) return std::nullopt;
  return Point{static_cast<double>(p->first), static_cast<double>(p->second)};
}

void QtSaveLocationChooser::choose(const std::string& suggestedName,
                                   std::function<void(std::optional<std::string>)> done) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Falls back to the home folder when the pictures folder is unknown or does not exist.
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("保存图片"), folder,
                                 QStringLiteral("PNG (*.png);;所有文件 (*)"));
  dialog->setObjectName(QStringLiteral("captureSavePanel"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setDefaultSuffix(QStringLiteral("png"));
  dialog->selectFile(QString::fromStdString(suggestedName));
  dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
  // open is non-modal, so the answer arrives through finished, and the dialog deletes itself once
  // it closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
    const QStringList files = dialog->selectedFiles();
    // A cancelled dialog, or one with no selected file, reports none, so done gets either a path
    // or nothing.
    if (result == QDialog::Accepted && !files.isEmpty()) {
      done(files.first().toStdString());
    } else {
      done(std::nullopt);
    }
  });
  dialog->open();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace capture
