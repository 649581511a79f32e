#pragma once

#include <cstdint>

#include "core/Geometry.h"

// Places and sizes of the two voice windows, in points with the origin at the bottom left (of the
// main screen for window frames, of the window or holder for their content).
namespace voicewindow {

// Volume-bar window.
constexpr double kWaveWidth = 200;
constexpr double kWaveHeight = 58;
constexpr double kWaveRightInset = 320;  // origin x = screen width - this
constexpr double kWindowBottom = 132;
constexpr core::Rect kWaveBackground{{0, 0}, {190, 48}};
constexpr core::Rect kWaveIcon{{12, 12}, {24, 24}};   // inside the background
constexpr core::Rect kWaveGraph{{48, 4}, {136, 40}};  // inside the background
constexpr core::Rect kWaveClose{{180, 36}, {20, 20}};
constexpr double kWaveCornerRadius = 4;
constexpr int kWaveBars = 20;
constexpr int64_t kWaveRedrawMs = 50;

// Correction window.
constexpr double kCorrectHeight = 48;
constexpr double kCorrectCreatedWidth = 320;
constexpr double kCorrectCreatedRightInset = 480;
constexpr double kCorrectRightInset = 680;  // origin x once shown
constexpr core::Rect kCorrectBackground{{0, 0}, {44, 40}};
constexpr core::Rect kCorrectPen{{0, 0}, {40, 40}};
constexpr double kCorrectHolderX = 36;
constexpr double kCorrectHolderHeight = 40;
constexpr double kCorrectEmptyHolderWidth = 16;
constexpr double kCorrectFontPoints = 16;
constexpr double kCorrectMaxTextWidth = 600;
constexpr double kCorrectCornerRadius = 2;
constexpr double kCloseSize = 20;
constexpr double kBackgroundRadius = 6;

// The same rectangle with the origin at the top left of a container of the given height (Qt's
// screen and widget coordinates).
core::Rect toTopLeft(const core::Rect& rect, double containerHeight);

}  // namespace voicewindow
