#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QvConfig;

// The annotation tools, by the numbers the tool bar and the settings use.
namespace capture {

enum DrawType : int {
  kText = 0,
  kLabel = 1,
  kMosaic = 2,  // the white-out brush
  kPen = 3,
  kArrow = 4,
  kEllipse = 5,
  kRectangle = 6,
};
inline constexpr int kToolCount = 7;

enum class NamedColor { red, blue, green, yellow, black, white };

// 0xRRGGBB of a named colour.
uint32_t rgbOf(NamedColor color);

// Size and colour of the next shape or box of a tool, read from the settings at that moment.
struct ToolStyle {
  double size = 4;  // stroke width, white-out square side, or text size
  NamedColor color = NamedColor::red;
};
ToolStyle readToolStyle(const QvConfig& config, int tool);

bool isTextTool(int tool);
// The tool's key names; the white-out brush has no colour key.
const char* sizeKeyOf(int tool);
std::optional<const char*> colorKeyOf(int tool);

// The settings panel of a tool. Choices 0–2 are the sizes, 3–8 the colours.
struct PanelChecks {
  std::optional<int> size;   // the checked size choice; none: the stored value is not a choice
  std::optional<int> color;  // the checked colour choice (3–8); none as above or no colour
};
// What a panel shows checked when it opens for a tool. A missing key reads as the first choice,
// and opening writes that choice, so the stored setting and what the user saw agree.
PanelChecks openToolPanel(QvConfig& config, int tool);
// The user picked a choice on the panel of a tool: stores it.
void chooseOnToolPanel(QvConfig& config, int tool, int choice);
// The page of the settings panel for a tool (1–7), its width and where its right edge sits
// relative to the selection's right edge.
struct PanelPlacement {
  int page;
  int width;
  int rightInset;
};
PanelPlacement panelPlacementOf(int tool);

}  // namespace capture
