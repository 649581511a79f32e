/*
 * Maps each tool number to its settings keys and panel placement, and turns the stored setting
 * strings into sizes, colours and panel checks. Every lookup goes through keysOf, so a tool number
 * outside 0–6 is treated as the rectangle. Stored values are single digits: a size is "0"–"2", a
 * colour "0"–"5", the index of a NamedColor. Any other string reads as the first choice when
 * drawing and as no check on the panel.
 */
#include "capture/ToolStyle.h"

#include "core/QvConfig.h"

namespace capture {

namespace {

struct ToolKeys {
  const char* size;
  const char* color;  // nullptr: always white
  PanelPlacement panel;
};

// Indexed by tool number, so the order must follow DrawType. Each panel entry is page, width and
// right inset.
constexpr std::array<ToolKeys, kToolCount> kTools = {{
    {"text_size", "text_color", {1, 236, 14}},
    {"label_size", "label_color", {2, 236, 54}},
    {"clding_size", nullptr, {3, 82, 248}},
    {"paint_size", "paint_color", {4, 236, 138}},
    {"arrow_size", "arrow_color", {5, 236, 176}},
    {"circle_size", "circle_color", {6, 236, 216}},
    {"rect_size", "rect_color", {7, 236, 256}},
}};

const ToolKeys& keysOf(int tool) {
  return kTools[static_cast<std::size_t>(tool >= 0 && tool < kToolCount ? tool : kRectangle)];
}

// "0".."n-1" as a number; anything else none.
std::optional<int> choiceOf(const std::optional<std::string>& value, int count) {
  // Only one character is accepted, so "10" or "" is none whatever the count; with count 3, "2"
  // gives 2 and "3" gives none.
  if (!value || value->size() != 1) return std::nullopt;
  const int n = (*value)[0] - '0';
  if (n < 0 || n >= count) return std::nullopt;
  return n;
}

}  // namespace

uint32_t rgbOf(NamedColor color) {
  switch (color) {
    case NamedColor::red:
      return 0xFF0000;
    case NamedColor::blue:
      return 0x0000FF;
    case NamedColor::green:
      return 0x00FF00;
    case NamedColor::yellow:
      return 0xFFFF00;
    case NamedColor::black:
      return 0x000000;
    case NamedColor::white:
      return 0xFFFFFF;
  }
  return 0xFF0000;
}

bool isTextTool(int tool) {
  return tool == kText || tool == kLabel;
}

const char* sizeKeyOf(int tool) {
  return keysOf(tool).size;
}

std::optional<const char*> colorKeyOf(int tool) {
  const char* key = keysOf(tool).color;
  if (!key) return std::nullopt;
  return key;
}

PanelPlacement panelPlacementOf(int tool) {
  return keysOf(tool).panel;
}

ToolStyle readToolStyle(const QvConfig& config, int tool) {
  ToolStyle style;
  const int size = choiceOf(config.getConfig(sizeKeyOf(tool)), 3).value_or(0);
  // Size choice 0, 1 or 2 gives 16, 24 or 32 for the text tools and 4, 8 or 12 for the others; an
  // unreadable value counts as 0.
  style.size = isTextTool(tool) ? 16 + 8 * size : 4 + 4 * size;
  if (const auto key = colorKeyOf(tool)) {
    style.color = static_cast<NamedColor>(choiceOf(config.getConfig(*key), 6).value_or(0));
  } else {
    style.color = NamedColor::white;
  }
  return style;
}

PanelChecks openToolPanel(QvConfig& config, int tool) {
  PanelChecks checks;
  const std::optional<std::string> size = config.getConfig(sizeKeyOf(tool));
  // Writing the missing key here makes a later readToolStyle see the same first choice the panel
  // shows checked.
  if (!size) chooseOnToolPanel(config, tool, 0);
  checks.size = size ? choiceOf(size, 3) : std::optional<int>(0);
  if (const auto key = colorKeyOf(tool)) {
    const std::optional<std::string> color = config.getConfig(*key);
    if (!color) chooseOnToolPanel(config, tool, 3);
    const std::optional<int> n = color ? choiceOf(color, 6) : std::optional<int>(0);
    if (n) checks.color = *n + 3;
  }
  return checks;
}

void chooseOnToolPanel(QvConfig& config, int tool, int choice) {
  if (choice >= 0 && choice <= 2) {
    config.setConfig(sizeKeyOf(tool), std::to_string(choice));
  } else if (choice >= 3 && choice <= 8) {
    if (const auto key = colorKeyOf(tool)) config.setConfig(*key, std::to_string(choice - 3));
  }
}

}  // namespace capture
