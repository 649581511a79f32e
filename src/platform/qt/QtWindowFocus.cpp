/*
 * Sets Qt window flags and attributes so that a window either never takes the keyboard focus, is
 * shown once without activating, or is restored, raised and activated on request.
 */
#include "platform/qt/QtWindowFocus.h"

#include <QWidget>
#include <QWindow>

namespace platform {

void neverTakeFocus(QWidget* window) {
  window->setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
  window->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window->setAttribute(Qt::WA_X11DoNotAcceptFocus, true);
  window->setFocusPolicy(Qt::NoFocus);
}

void showWithoutActivating(QWidget* window) {
  if (window->isVisible()) return;
  // The attribute is saved and restored so that only this first show skips activation; a window
  // that is already visible is left untouched.
  const bool before = window->testAttribute(Qt::WA_ShowWithoutActivating);
  window->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window->show();
  window->setAttribute(Qt::WA_ShowWithoutActivating, before);
  // Qt keeps the request on the native window too; a later bringToFront must not inherit it.
  if (QWindow* handle = window->windowHandle()) {
    handle->setProperty("_q_showWithoutActivating", before);
  }
}

void bringToFront(QWidget* window) {
  // Only the minimised bit is cleared, so a maximised or full-screen state survives the restore.
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace platform
