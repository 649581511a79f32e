#pragma once

class QWidget;

namespace platform {

// The keyboard focus belongs to the application the user is typing into: recognised text is
// typed into whatever window has it. So a window of ours takes the focus only when the user asks
// for that window (tray menu, a second start, --show); windows that appear by themselves (toasts,
// hints, the start-up window) never do.

// For top-level windows that appear by themselves: showing them never activates them, and the
// window manager never hands them the focus (a click on their frame buttons still works).
void neverTakeFocus(QWidget* window);

// Shows a top-level window without activating it; it can take the focus later when clicked.
void showWithoutActivating(QWidget* window);

// The user asked for this window: show it (restored if minimised), raise it and activate it.
void bringToFront(QWidget* window);

}  // namespace platform
