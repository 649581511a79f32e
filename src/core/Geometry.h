#pragma once

// Screen points, origin bottom-left of the primary screen, y upwards.
namespace core {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  bool operator==(const Rect&) const = default;
};

// Red, green, blue and alpha from 0 to 1.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
  bool operator==(const Color&) const = default;
};

}  // namespace core
