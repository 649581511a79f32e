/*
 * Checks the settings logic behind the capture tools against a QvConfig stored in a fresh
 * temporary settings.json. It covers how stored size and colour text becomes a ToolStyle, and how
 * opening a tool's panel writes missing keys and picks which entries to check. It also covers how
 * the cut page's tabs, hints and placeholder follow the device names, and how the capture verb
 * arrives from the command line and from another instance.
 */
#include <gtest/gtest.h>

#include "ManualLoop.h"
#include "TempDir.h"
#include "app/InstanceCommand.h"
#include "capture/CutPageModel.h"
#include "capture/ToolStyle.h"
#include "core/QvConfig.h"

using namespace capture;

namespace {

struct StyleCase {
  int tool;
  std::optional<std::string> size, color;
  double expectedSize;
  NamedColor expectedColor;
};

TEST(ToolStyle, StoredChoicesMapToSizesAndColoursAndAnythingElseToTheFirst) {
  testsupport::TempDir dir;
  QvConfig config(dir.file("settings.json"));
  // "7" and "9" are out of range, and "01" and "-1" are too. "01" gives size 4 rather than the 8
  // that "1" gives, so the stored text itself must match an entry; merely parsing to a number is
  // not enough.
  const StyleCase cases[] = {
      {kRectangle, std::nullopt, std::nullopt, 4, NamedColor::red},
      {kRectangle, "1", "4", 8, NamedColor::black},
      {kEllipse, "2", "5", 12, NamedColor::white},
      {kArrow, "7", "9", 4, NamedColor::red},
      {kArrow, "01", "-1", 4, NamedColor::red},
      {kText, "1", "3", 24, NamedColor::yellow},
      {kLabel, "2", "2", 32, NamedColor::green},
      {kPen, "0", "1", 4, NamedColor::blue},
      {kMosaic, "2", std::nullopt, 12, NamedColor::white},
  };
  for (const StyleCase& c : cases) {
    config.setConfig(sizeKeyOf(c.tool), c.size);
    // Tools without a colour key skip the write; the mosaic case still expects white.
    if (const auto key = colorKeyOf(c.tool)) config.setConfig(*key, c.color);
    const ToolStyle style = readToolStyle(config, c.tool);
    EXPECT_EQ(style.size, c.expectedSize) << c.tool << " " << c.size.value_or("-");
    EXPECT_EQ(style.color, c.expectedColor) << c.tool << " " << c.color.value_or("-");
  }
}

TEST(ToolPanel, OpeningWritesMissingKeysAndABadValueChecksNothingInItsGroup) {
  testsupport::TempDir dir;
  QvConfig config(dir.file("settings.json"));
  // On an empty config, opening the pen panel writes "0" to both keys. The stored colour "0" shows
  // as check 3, so panel positions and stored values are different numbers.
  const PanelChecks fresh = openToolPanel(config, kPen);
  EXPECT_EQ(fresh.size, 0);
  EXPECT_EQ(fresh.color, 3);
  EXPECT_EQ(config.getConfig("paint_size"), "0");
  EXPECT_EQ(config.getConfig("paint_color"), "0");

  config.setConfig("rect_color", "7");
  config.setConfig("rect_size", "2");
  // "7" is outside the colour table, so no colour is checked and the stored text is left as it
  // was, while the valid size is still checked.
  const PanelChecks bad = openToolPanel(config, kRectangle);
  EXPECT_EQ(bad.size, 2);
  EXPECT_FALSE(bad.color.has_value());
  EXPECT_EQ(config.getConfig("rect_color"), "7");

  const PanelChecks whiteOut = openToolPanel(config, kMosaic);
  EXPECT_FALSE(whiteOut.color.has_value());
  chooseOnToolPanel(config, kMosaic, 5);  // no colour on this page: nothing written
  // The mosaic page has no colours, so choice 5 writes nothing, while choice 1 writes its size.
  chooseOnToolPanel(config, kMosaic, 1);
  EXPECT_EQ(config.getConfig("clding_size"), "1");
  // Choice 8 on the text page is stored as text_color "5".
  chooseOnToolPanel(config, kText, 8);
  EXPECT_EQ(config.getConfig("text_color"), "5");
}

TEST(CutPage, TabsHintsAndThePlaceholderFollowTheDevices) {
  const CutPageContent none = cutPageContent({}, 0);
  EXPECT_TRUE(none.noDevice);

  std::vector<std::optional<std::string>> nine(9, std::string("Tessaly M2 Pro"));
  nine[0] = "Tessaly A5 AI";
  // Nine devices give only 8 tabs, and selection index 12 falls back to the first device.
  const CutPageContent many = cutPageContent(nine, 12);  // out of range: the first again
  EXPECT_FALSE(many.noDevice);
  ASSERT_EQ(many.tabs.size(), 8u);
  // The tab shows the model name without its first word.
  EXPECT_EQ(many.tabs[0], "A5 AI");
  EXPECT_EQ(many.selected, 0u);
  // The picture flag follows the selected device: set for the first one here, clear once the
  // second is selected further down.
  EXPECT_TRUE(many.a5Picture);
  ASSERT_EQ(many.hints.size(), 3u);
  EXPECT_NE(many.hints[2].find("Ctrl + Alt + X"), std::string::npos);

  // A short model name gets a tab but no hints; a one-letter or unknown one no tab.
  const CutPageContent mixed =
      cutPageContent({std::nullopt, std::string("X"), std::string("Qv K3")}, 0);
  ASSERT_EQ(mixed.tabs, (std::vector<std::string>{"K3"}));
  EXPECT_TRUE(mixed.hints.empty());
  EXPECT_FALSE(mixed.a5Picture);
  const CutPageContent second =
      cutPageContent({std::string("Tessaly A5 AI"), std::string("Tessaly M2 Pro")}, 1);
  EXPECT_EQ(second.selected, 1u);
  EXPECT_FALSE(second.a5Picture);
  EXPECT_EQ(second.hints.size(), 3u);
}

TEST(CaptureVerb, TheCommandLineAndTheInstanceChannelStartACapture) {
  const CommandLine line = parseCommandLine({"--capture"});
  EXPECT_TRUE(line.error.empty());
  EXPECT_EQ(line.verb, InstanceVerb::Capture);
  // Two verbs on one command line are an error.
  EXPECT_FALSE(parseCommandLine({"--capture", "--quit"}).error.empty());
  EXPECT_NE(usageText().find("\n  --capture  start a screen capture"), std::string::npos);
  EXPECT_EQ(parseInstanceRequest(instanceRequestLine(InstanceVerb::Capture)),
            InstanceVerb::Capture);

  testsupport::ManualLoop loop;
  int shows = 0;
  int captures = 0;
  // The callbacks come in order: show, one unused here, then capture.
  InstanceRequestHandler handler(loop, {[&] { ++shows; }, [] {}, [&] { ++captures; }});
  EXPECT_EQ(handler.answer("capture"), kInstanceReplyOk);
  // The counts are read only after the loop has run, so a callback that is posted to the loop
  // still counts.
  loop.runUntilIdle();
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(shows, 0);
}

}  // namespace
