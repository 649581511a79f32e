#include "platform/qt/QtWindowFocus.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return value;
}

// Qt asks the window manager for the activation "from the application", stamped with the time of
// the last X event it saw. A request that came over the instance socket follows no X event at all,
// so a window manager that prevents focus stealing refuses it. It is the user's own request:
// say so (source 2), as a task bar would.
void askWindowManagerToActivate(QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr);
  if (!tree) return;
  const xcb_window_t root = tree->root;
  std::free(tree);
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = id;
  event.type = atom(connection, "_NET_ACTIVE_WINDOW");
  event.data.data32[0] = 2;
  event.data.data32[1] = XCB_CURRENT_TIME;
  if (event.type == XCB_ATOM_NONE) return;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

}  // namespace

void neverTakeFocus(QWidget* window) {
  window->setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
  window->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window->setAttribute(Qt::WA_X11DoNotAcceptFocus, true);
  window->setFocusPolicy(Qt::NoFocus);
}

void showWithoutActivating(QWidget* window) {
  if (window->isVisible()) return;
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
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();  // enough without a window manager
  askWindowManagerToActivate(window);
}

}  // namespace platform
