/*
 * Runs whole capture sessions of ScreenShotManager against fakes. FakeDesktop reports two screens,
 * two windows and the pointer, and hands out one FakeCanvas per screen while keeping the
 * CanvasInput each was given. A test can therefore press, drag and click on any screen. FakeCanvas
 * keeps the last CanvasState it was shown and returns a "PNG" that is only the selection and
 * annotation count as text, so clipboard, posted and saved output compare as strings. The save
 * chooser holds its callback until the test answers, and deferred work runs only when a test runs
 * the loop.
 */
#include "capture/ScreenShotManager.h"

#include <gtest/gtest.h>

#include <set>

#include "CoreFixture.h"
#include "TempDir.h"
#include "core/QvConfig.h"
#include "platform/Pasteboard.h"

using namespace capture;

namespace {

// An overlay that records what it was told to show; its "PNG" names the selection and the
// annotations so a test can see what was finished.
class FakeCanvas final : public CaptureCanvas {
 public:
  void show(const CanvasState& state) override {
    last = state;
    // The state holds only a pointer to the manager's list, so a copy is kept for later checks.
    annotations = state.annotations ? *state.annotations : std::vector<DrawPointInfo>{};
    ++shows;
  }
  void openBox(int tool, Point press, const ToolStyle& style) override {
    box = tool;
    boxAt = press;
    boxStyle = style;
    typed.clear();
  }
  std::optional<BoxText> closeBox(int tool) override {
    // Only the tool whose box is open can close it; any other tool gets nothing and the box stays
    // open.
    if (box != tool) return std::nullopt;
    box.reset();
    // The frame is 40 × 20 at the press point, and the text is whatever the test put in typed.
    return BoxText{typed, {boxAt.x, boxAt.y, 40, 20}};
  }
  void restyleBox(int, const ToolStyle& style) override { boxStyle = style; }
  std::optional<std::vector<uint8_t>> renderPng(const Rect& r,
                                                const std::vector<DrawPointInfo>& a) override {
    if (failEncoding) return std::nullopt;
    // Coordinates are cut to int; for example, selection {850, 250, 101, 51} with no shapes gives
    // "850,250,101,51+0".
    const std::string text = std::to_string(static_cast<int>(r.x)) + "," +
                             std::to_string(static_cast<int>(r.y)) + "," +
                             std::to_string(static_cast<int>(r.w)) + "," +
                             std::to_string(static_cast<int>(r.h)) + "+" + std::to_string(a.size());
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  void hide() override { hidden = true; }
  bool pictureIsBlack() const override { return black; }

  CanvasState last;
  std::vector<DrawPointInfo> annotations;
  int shows = 0;
  std::optional<int> box;
  Point boxAt;
  ToolStyle boxStyle;
  std::string typed;
  bool hidden = false;
  bool failEncoding = false;
  bool black = false;
};

// Two screens: 800 × 800 at the origin, 480 × 600 to its right and 200 lower.
class FakeDesktop final : public CaptureDesktop {
 public:
  std::string unavailableReason() override { return unavailable; }
  std::vector<platform::DesktopWindow> windows() override { return windowList; }
  std::vector<Rect> screens() override { return screenList; }
  std::unique_ptr<CaptureCanvas> openCanvas(std::size_t index, CanvasInput& input,
                                            std::string* problem) override {
    // A new session drops the earlier canvases, so canvas(i) and screen(i) refer to the current
    // session's overlays.
    if (index == 0) {  // a new session: only its overlays count
      canvases.clear();
      inputs.clear();
    }
    // The default 99 matches no screen, so every screen opens unless a test sets it.
    if (index == brokenScreen) {
      *problem = "no such screen";
      return nullptr;
    }
    auto canvas = std::make_unique<FakeCanvas>();
    canvas->black = blackScreens.count(index) > 0;
    canvases.push_back(canvas.get());
    inputs.push_back(&input);
    return canvas;
  }
  std::optional<Point> pointer() override { return pointerAt; }

  std::string unavailable;
  // Window 1 lies on the first screen and window 2 on the second, whose left edge is x = 800.
  std::vector<platform::DesktopWindow> windowList = {{1, {100, 100, 200, 150}, "red"},
                                                     {2, {900, 300, 200, 200}, "green"}};
  std::vector<Rect> screenList = {{0, 0, 800, 800}, {800, 200, 480, 600}};
  std::size_t brokenScreen = 99;
  std::set<std::size_t> blackScreens;
  // The pointer starts over window 1, so a new session highlights it.
  std::optional<Point> pointerAt = Point{150, 150};
  std::vector<FakeCanvas*> canvases;
  std::vector<CanvasInput*> inputs;
};

class RecordingPasteboard final : public platform::Pasteboard {
 public:
  void setString(const std::string&) override {}
  std::optional<std::string> string() const override { return std::nullopt; }
  // Each PNG is recorded as a string, and the write always reports success.
  bool setPng(const std::vector<uint8_t>& png) override {
    images.push_back(std::string(png.begin(), png.end()));
    return true;
  }
  std::vector<std::string> images;
};

class FakeSaveChooser final : public SaveLocationChooser {
 public:
  void choose(const std::string& name,
              std::function<void(std::optional<std::string>)> done) override {
    suggested = name;
    // The callback is kept until the test calls answer, so saving stays pending until then.
    answer = std::move(done);
  }
  std::string suggested;
  std::function<void(std::optional<std::string>)> answer;
};

class CaptureSessionTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before config takes its path and the
  // manager is made last, after everything it refers to.
  CaptureSessionTest()
      : config(dir.file("settings.json")),
        manager({desktop, config, core.center, pasteboard, chooser, core.loop}) {}

  CanvasInput& screen(std::size_t i) { return *desktop.inputs.at(i); }
  FakeCanvas& canvas(std::size_t i) { return *desktop.canvases.at(i); }
  // A drag from a to b on screen i, then the release.
  void drag(std::size_t i, Point a, Point b) {
    screen(i).mouseDown(a, 1);
    // A drag passes through the midpoint: (10, 10) to (20, 30) goes via (15, 20).
    screen(i).mouseDragged({(a.x + b.x) / 2, (a.y + b.y) / 2});
    screen(i).mouseDragged(b);
    screen(i).mouseUp(b);
  }
  std::vector<std::string> posted(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& n : core.posted) {
      if (n.name != name) continue;
      // A notification whose object is not a byte vector is recorded as an empty string.
      const auto* bytes = n.objectAs<std::vector<uint8_t>>();
      out.push_back(bytes ? std::string(bytes->begin(), bytes->end()) : "");
    }
    return out;
  }
  bool toastSaid(const std::string& part) {
    for (const LogInfo& log : core.logs()) {
      // Only logs of type 15 are searched for the text.
      if (log.type == 15 && log.message.find(part) != std::string::npos) return true;
    }
    return false;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
  FakeDesktop desktop;
  RecordingPasteboard pasteboard;
  FakeSaveChooser chooser;
  ScreenShotManager manager;
};

TEST_F(CaptureSessionTest, StartOpensEveryScreenAndHighlightsTheWindowUnderThePointer) {
  manager.startCapture();
  ASSERT_EQ(desktop.canvases.size(), 2u);
  EXPECT_EQ(manager.captureState(), CaptureState::hovering);
  // The pointer (150, 150) is on window 1 on the first screen, and the second screen shows no
  // selection.
  EXPECT_EQ(canvas(0).last.selection, (Rect{100, 100, 200, 150}));
  EXPECT_FALSE(canvas(1).last.selection.has_value());
  // A second request during the session opens nothing more.
  manager.startCapture();
  EXPECT_EQ(desktop.canvases.size(), 2u);
}

TEST_F(CaptureSessionTest, HoverMovesToTheSecondScreenAndToItsDesktop) {
  manager.startCapture();
  // The move arrives through the first screen's input but uses desktop coordinates, so the
  // highlight passes to the second screen.
  screen(0).mouseMoved({950, 350});  // over the green window on the second screen
  EXPECT_FALSE(canvas(0).last.selection.has_value());
  EXPECT_EQ(canvas(1).last.selection, (Rect{900, 300, 200, 200}));
  screen(1).mouseMoved({1200, 700});  // its desktop: the whole screen
  EXPECT_EQ(canvas(1).last.selection, (Rect{800, 200, 480, 600}));
  screen(1).mouseMoved({400, 500});  // back on the first screen's desktop
  EXPECT_EQ(canvas(0).last.selection, (Rect{0, 0, 800, 800}));
  EXPECT_FALSE(canvas(1).last.selection.has_value());
}

TEST_F(CaptureSessionTest, AClickSelectsTheHoveredWindowAndADragItsOwnRegion) {
  manager.startCapture();
  screen(0).mouseDown({150, 150}, 1);
  screen(0).mouseUp({150, 150});
  EXPECT_EQ(manager.captureState(), CaptureState::selected);
  EXPECT_EQ(canvas(0).last.selection, (Rect{100, 100, 200, 150}));
  EXPECT_TRUE(canvas(0).last.toolbar);

  manager.endCapture(std::nullopt);
  manager.startCapture();
  // Dragged up and left on the second screen, past its top edge.
  drag(1, {1000, 400}, {900, 150});
  // The drag covers x 900..1000 and reaches up to y 150, which is clipped to the screen top at
  // 200. Counting both end pixels gives 101 × 201.
  EXPECT_EQ(canvas(1).last.selection, (Rect{900, 200, 101, 201}));
}

TEST_F(CaptureSessionTest, DoneCopiesTheSelectionAndEnds) {
  manager.startCapture();
  drag(1, {850, 250}, {950, 300});
  screen(1).toolClick(0);
  ASSERT_EQ(pasteboard.images.size(), 1u);
  // (850, 250) to (950, 300) counts both ends: 101 × 51.
  EXPECT_EQ(pasteboard.images[0], "850,250,101,51+0");
  EXPECT_FALSE(manager.isWorking());
  EXPECT_TRUE(canvas(0).hidden);
  EXPECT_TRUE(canvas(1).hidden);
  // The controllers are removed through the loop only after the click has returned.
  core.loop.runUntilIdle();  // the controllers go once the click has returned
  EXPECT_TRUE(manager.controllers().empty());
}

TEST_F(CaptureSessionTest, ADoubleClickAfterASelectionIsDone) {
  manager.startCapture();
  drag(0, {10, 10}, {20, 30});
  // A press with click count 2 finishes just as the done button does.
  screen(0).mouseDown({15, 15}, 2);
  ASSERT_EQ(pasteboard.images.size(), 1u);
  EXPECT_EQ(pasteboard.images[0], "10,10,11,21+0");
}

TEST_F(CaptureSessionTest, EscapeAndCancelLeaveTheClipboardAlone) {
  manager.startCapture();
  drag(0, {10, 10}, {20, 30});
  screen(0).escape();
  EXPECT_FALSE(manager.isWorking());
  manager.startCapture();
  drag(0, {10, 10}, {20, 30});
  // Tag 1 ends the session without copying anything.
  screen(0).toolClick(1);
  EXPECT_FALSE(manager.isWorking());
  EXPECT_TRUE(pasteboard.images.empty());
  manager.endCapture(std::nullopt);  // outside a session: nothing
}

TEST_F(CaptureSessionTest, HandlesResizeAndMoveTheSelectionInSelectedState) {
  manager.startCapture();
  // (100, 100) to (299, 199) is 200 × 100, so the next press at (300, 200) sits on the
  // bottom-right corner.
  drag(0, {100, 100}, {299, 199});  // 200 × 100
  drag(0, {300, 200}, {350, 260});  // bottom-right handle
  EXPECT_EQ(canvas(0).last.selection, (Rect{100, 100, 250, 160}));
  // A 700-pixel move is held where the 250-wide selection meets the right edge: 800 − 250 = 550.
  drag(0, {200, 150}, {900, 150});  // move right, clamped at the screen's edge
  EXPECT_EQ(canvas(0).last.selection, (Rect{550, 100, 250, 160}));
  drag(0, {5, 5}, {50, 50});  // outside: no handle, nothing changes
  EXPECT_EQ(canvas(0).last.selection, (Rect{550, 100, 250, 160}));
}

TEST_F(CaptureSessionTest, ShapesAreRecordedWithTheirSettingsAndUndoneNewestFirst) {
  config.setConfig("arrow_color", "1");
  config.setConfig("arrow_size", "2");
  manager.startCapture();
  // The selection 820..1200 × 220..700 becomes 381 × 481 and stays fixed while annotating.
  drag(1, {820, 220}, {1200, 700});
  screen(1).toolClick(11);  // rectangle
  EXPECT_EQ(manager.captureState(), CaptureState::annotating);
  drag(1, {850, 250}, {900, 300});
  screen(1).toolClick(9);  // arrow
  // The arrow keeps its press and release as given; up-left is not normalised.
  drag(1, {1000, 600}, {950, 500});
  // A press outside the selection draws nothing.
  drag(1, {810, 210}, {815, 215});
  const auto& shapes = canvas(1).annotations;
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].drawType, kRectangle);
  // With nothing stored the rectangle gets size 4 in red, while the arrow's stored "2" and "1"
  // give 12 and blue.
  EXPECT_EQ(shapes[0].style.size, 4);
  EXPECT_EQ(shapes[0].style.color, NamedColor::red);
  EXPECT_EQ(shapes[1].drawType, kArrow);
  EXPECT_EQ(shapes[1].startPoint, (Point{1000, 600}));
  EXPECT_EQ(shapes[1].endPoint, (Point{950, 500}));
  EXPECT_EQ(shapes[1].style.size, 12);
  EXPECT_EQ(shapes[1].style.color, NamedColor::blue);
  // The selection is fixed while annotating.
  EXPECT_EQ(canvas(1).last.selection, (Rect{820, 220, 381, 481}));

  manager.back();
  ASSERT_EQ(canvas(1).annotations.size(), 1u);
  EXPECT_EQ(canvas(1).annotations[0].drawType, kRectangle);
  // Tag 4 undoes just as back() does, and does nothing once the list is empty.
  screen(1).toolClick(4);
  EXPECT_TRUE(canvas(1).annotations.empty());
  screen(1).toolClick(4);  // nothing left: nothing happens
  manager.back();
  EXPECT_TRUE(canvas(1).annotations.empty());
}

TEST_F(CaptureSessionTest, PenAndWhiteOutKeepTheirTrailAndAClickIsAnEmptyUndoStep) {
  manager.startCapture();
  drag(0, {0, 0}, {500, 500});
  screen(0).toolClick(8);  // pen
  // The pen records only the dragged positions, (50, 10) then (90, 10), and not the press.
  drag(0, {10, 10}, {90, 10});
  screen(0).toolClick(7);  // white-out
  screen(0).mouseDown({50, 50}, 1);
  // A press and release with no drag still adds a white-out with no points, so undo has a step for
  // it.
  screen(0).mouseUp({50, 50});
  const auto& shapes = canvas(0).annotations;
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].points, (std::vector<Point>{{50, 10}, {90, 10}}));
  EXPECT_EQ(shapes[1].drawType, kMosaic);
  EXPECT_TRUE(shapes[1].points.empty());
  EXPECT_EQ(shapes[1].style.color, NamedColor::white);
}

TEST_F(CaptureSessionTest, TextBoxesAreCommittedByAClickAToolSwitchOrFinishing) {
  manager.startCapture();
  drag(0, {0, 0}, {500, 500});
  screen(0).toolClick(5);  // text
  // A press with the text tool opens a box at the press point.
  screen(0).mouseDown({100, 100}, 1);
  ASSERT_EQ(canvas(0).box, kText);
  canvas(0).typed = "abc";
  // The next press commits the open box with its text and its press point.
  screen(0).mouseDown({300, 300}, 1);  // a click commits the open box
  ASSERT_EQ(canvas(0).annotations.size(), 1u);
  EXPECT_EQ(canvas(0).annotations[0].content, "abc");
  EXPECT_EQ(canvas(0).annotations[0].startPoint, (Point{100, 100}));

  screen(0).mouseDown({200, 200}, 1);  // an empty box is dropped
  // The first press opens a box and the second closes it empty, so nothing is added.
  screen(0).mouseDown({200, 200}, 1);
  EXPECT_EQ(canvas(0).annotations.size(), 1u);

  screen(0).mouseDown({50, 300}, 1);
  canvas(0).typed = "switched";
  screen(0).toolClick(6);  // the label tool commits the text box
  ASSERT_EQ(canvas(0).annotations.size(), 2u);
  EXPECT_EQ(canvas(0).annotations[1].content, "switched");

  screen(0).mouseDown({60, 60}, 1);
  ASSERT_EQ(canvas(0).box, kLabel);
  canvas(0).typed = "last";
  // The label is committed before the picture is made, so the count is 3, and 0..500 gives 501 ×
  // 501.
  screen(0).toolClick(0);  // done commits it before the picture is made
  ASSERT_EQ(pasteboard.images.size(), 1u);
  EXPECT_EQ(pasteboard.images[0], "0,0,501,501+3");
}

TEST_F(CaptureSessionTest, ChoosingAToolWritesMissingSettingsAndChoicesRestyleAnOpenBox) {
  manager.startCapture();
  drag(0, {0, 0}, {500, 500});
  config.setConfig("circle_size", "7");  // outside the table
  screen(0).toolClick(9);                // arrow, nothing stored
  // Nothing was stored for the arrow, so both keys are written as "0".
  EXPECT_EQ(config.getConfig("arrow_size"), "0");
  EXPECT_EQ(config.getConfig("arrow_color"), "0");
  EXPECT_EQ(canvas(0).last.panelTool, kArrow);
  EXPECT_EQ(manager.controllers()[0]->panelChecks()->size, 0);
  EXPECT_EQ(manager.controllers()[0]->panelChecks()->color, 3);
  // The stored "7" stays unchanged and no size is checked.
  screen(0).toolClick(10);  // ellipse: the bad size checks nothing and stays as it is
  EXPECT_FALSE(manager.controllers()[0]->panelChecks()->size.has_value());
  EXPECT_EQ(config.getConfig("circle_size"), "7");
  screen(0).settingChoice(4);  // blue
  // Choice 4 is stored as "1".
  EXPECT_EQ(config.getConfig("circle_color"), "1");

  screen(0).toolClick(5);  // text
  screen(0).mouseDown({100, 100}, 1);
  // The box opens with the text tool's current style, size 16 here.
  EXPECT_EQ(canvas(0).boxStyle.size, 16);
  screen(0).settingChoice(2);
  screen(0).settingChoice(5);
  // The choices restyle the open box in place and store the text size as "2".
  EXPECT_EQ(canvas(0).boxStyle.size, 32);
  EXPECT_EQ(canvas(0).boxStyle.color, NamedColor::green);
  EXPECT_EQ(config.getConfig("text_size"), "2");
}

TEST_F(CaptureSessionTest, OcrPostsThePngAndSaveWritesItOrKeepsItOnTheClipboard) {
  manager.startCapture();
  drag(0, {10, 10}, {19, 19});
  // Tag 3 posts the PNG under "ocr_traslate"; (10, 10) to (19, 19) is 10 × 10.
  screen(0).toolClick(3);
  EXPECT_EQ(posted("ocr_traslate"), (std::vector<std::string>{"10,10,10,10+0"}));

  manager.startCapture();
  drag(0, {10, 10}, {19, 19});
  screen(0).toolClick(2);
  // Tag 2 ends the session at once, before any path is chosen.
  EXPECT_FALSE(manager.isWorking());
  EXPECT_EQ(chooser.suggested.rfind("TH_", 0), 0u);
  EXPECT_EQ(chooser.suggested.size(), std::string("TH_yyyyMMddHHmmssSSS.png").size());
  const std::string path = dir.file("shot.png");
  // Answering with a path writes the bytes to that file, and nothing goes to the clipboard.
  chooser.answer(path);
  std::string written;
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[64] = {};
  written.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
  std::fclose(f);
  EXPECT_EQ(written, "10,10,10,10+0");
  EXPECT_TRUE(pasteboard.images.empty());

  manager.startCapture();
  drag(0, {10, 10}, {19, 19});
  screen(0).toolClick(2);
  // A folder that cannot be made: its parent is a file.
  FILE* blocker = std::fopen(dir.file("blocker").c_str(), "wb");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  // The folder cannot be made, so the PNG goes to the clipboard and, once the loop runs, a message
  // names the path.
  chooser.answer(dir.file("blocker/shot.png"));
  core.loop.runUntilIdle();
  EXPECT_EQ(pasteboard.images, (std::vector<std::string>{"10,10,10,10+0"}));
  EXPECT_TRUE(toastSaid("blocker/shot.png"));

  manager.startCapture();
  drag(0, {10, 10}, {19, 19});
  screen(0).toolClick(2);
  chooser.answer(std::nullopt);  // cancelled: nothing written, nothing copied
  // The count stays at the single image from the failed save.
  EXPECT_EQ(pasteboard.images.size(), 1u);
}

TEST_F(CaptureSessionTest, AnUnusablePictureOrAWaylandSessionIsSaidInsteadOfCaptured) {
  // One black screen is an empty desktop; both black is a refused grab.
  desktop.blackScreens = {1};
  manager.startCapture();
  // One black screen alone keeps the session going.
  EXPECT_TRUE(manager.isWorking());
  manager.endCapture(std::nullopt);
  desktop.blackScreens = {0, 1};
  manager.startCapture();
  // With both screens black the session ends and its overlays are hidden; the message comes after
  // the loop runs.
  EXPECT_FALSE(manager.isWorking());
  EXPECT_TRUE(canvas(0).hidden);
  core.loop.runUntilIdle();
  EXPECT_TRUE(toastSaid("black"));

  desktop.brokenScreen = 1;  // a screen without a picture at all
  manager.startCapture();
  EXPECT_FALSE(manager.isWorking());
  // The first screen opened, but when the second fails it is hidden as well.
  EXPECT_TRUE(canvas(0).hidden);  // the first screen's overlay does not stay up alone
  core.loop.runUntilIdle();
  EXPECT_TRUE(toastSaid("no such screen"));

  desktop.brokenScreen = 99;
  desktop.unavailable = "screen capture needs an X11 session";
  manager.startCapture();
  // Two starts before the loop runs leave one message about the session type.
  manager.startCapture();
  core.loop.runUntilIdle();
  EXPECT_FALSE(manager.isWorking());
  int said = 0;
  for (const LogInfo& log : core.logs())
    said += log.message.find("X11 session") != std::string::npos;
  EXPECT_EQ(said, 1);
}

TEST_F(CaptureSessionTest, AnImageThatCannotBeEncodedEndsTheSessionWithoutTouchingTheClipboard) {
  manager.startCapture();
  drag(0, {10, 10}, {19, 19});
  // Encoding is made to fail after the selection, so done ends the session and leaves the
  // clipboard empty.
  canvas(0).failEncoding = true;
  screen(0).toolClick(0);
  EXPECT_FALSE(manager.isWorking());
  EXPECT_TRUE(pasteboard.images.empty());
}

}  // namespace
