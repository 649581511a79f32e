#pragma once

#include <cmath>

// The geometry of the toast's message field in its 320 x 120 view.
struct ToastLayout {
  static constexpr double kViewWidth = 320;
  static constexpr double kViewHeight = 120;
  static constexpr double kLineWidth = 202;
  static constexpr double kLineHeight = 24;

  int lines = 1;
  double x = 104;
  double y = 0;
  double width = 200;
  double height = 0;

  // textWidth: the text's width in the 14-point system font.
  static ToastLayout forTextWidth(double textWidth) {
    ToastLayout layout;
    layout.lines = static_cast<int>(std::ceil(textWidth / kLineWidth));
    layout.height = layout.lines * kLineHeight;
    layout.y = (kViewHeight - layout.height) / 2 - 6;
    return layout;
  }
};
