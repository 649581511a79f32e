#include "session/WaveLevels.h"

#include <algorithm>
#include <cmath>

void WaveLevels::addData(double level) {
  // A level that is not a number would draw nothing sensible; treat it as silence.
  dataArray_.push_back(std::isfinite(level) ? level : 0.0);
  while (dataArray_.size() > kCount) dataArray_.pop_front();
}

std::vector<double> WaveLevels::padded() const {
  std::vector<double> out(kCount - dataArray_.size(), 0.0);
  out.insert(out.end(), dataArray_.begin(), dataArray_.end());
  return out;
}

std::vector<core::Rect> WaveLevels::bars(double width, double height) const {
  const std::vector<double> levels = padded();
  std::vector<core::Rect> out;
  out.reserve(levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double x = 5 + static_cast<double>(i) * (width - 10) / static_cast<double>(kCount);
    // Above 100 a bar would leave the view; real levels stay below 100.
    const double level = std::clamp(levels[i], kMinimumLevel, 100.0);
    const double h = level * (height - 4) * 0.5 / 100;
    out.push_back({{x, height / 2 - h}, {1.5, 2 * h}});
  }
  return out;
}
