/*
 * Exercises the real Qt capture overlay. Each test builds a source picture and wraps it in a
 * CaptureOverlay for one screen's desktop rectangle. It then decodes the PNG that renderPng
 * returns back to ARGB32 and compares pixels, or drives the overlay's text box, toolbar and
 * settings panel directly. The helpers make a position-coded picture, build DrawPointInfo shapes,
 * and compare colours with a per-channel tolerance so smoothed edges still match. The overlay
 * reports user actions to a CanvasInput, and NoInput records only tool tags and panel choices so
 * the toolbar test can check them.
 */
#include "capture/ui/CaptureOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTextEdit>

#include "QtTestApp.h"
#include "capture/ui/AnnotationBoxes.h"
#include "capture/ui/ToolSettingView.h"
#include "capture/ui/ToolView.h"

using namespace capture;

namespace {

class NoInput final : public CanvasInput {
 public:
  void mouseDown(Point, int) override {}
  void mouseDragged(Point) override {}
  void mouseUp(Point) override {}
  void mouseMoved(Point) override {}
  void toolClick(int tag) override { tags.push_back(tag); }
  void settingChoice(int choice) override { choices.push_back(choice); }
  void escape() override {}
  // Appended in call order, so a test can compare the whole sequence of clicks at once.
  std::vector<int> tags, choices;
};

// A picture with a known pattern: every pixel says where it is.
QImage pattern(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    // Red and green carry x and y modulo 256, and blue rises by 40 for each full 256 columns.
    // Pixel (300, 10) is therefore (44, 10, 40), so any shifted copy differs from the expected
    // region.
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 40));
  }
  return image;
}

QImage decode(const std::optional<std::vector<uint8_t>>& png) {
  // A missing PNG gives a null image, so the size and equality checks that follow fail instead of
  // reading pixels that are not there.
  if (!png) return {};
  // Converting to the pattern's own format lets whole images be compared with QImage equality.
  return QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG")
      .convertToFormat(QImage::Format_ARGB32);
}

// The size defaults to 4 when a caller gives none; colour and size go into the shape's style
// together.
DrawPointInfo shape(int type, Point a, Point b, NamedColor color, double size = 4) {
  DrawPointInfo info;
  info.drawType = type;
  info.startPoint = a;
  info.endPoint = b;
  info.style = {size, color};
  return info;
}

// Each of red, green and blue must be within 39 of the expected value, and alpha is not compared.
bool near(QRgb pixel, QRgb expected) {
  return std::abs(qRed(pixel) - qRed(expected)) < 40 &&
         std::abs(qGreen(pixel) - qGreen(expected)) < 40 &&
         std::abs(qBlue(pixel) - qBlue(expected)) < 40;
}

class OverlayTest : public ::testing::Test {
 protected:
  // This runs before every test body, so the application object exists before any overlay widget
  // is built.
  OverlayTest() { testsupport::qtApp(); }
  NoInput input;
};

TEST_F(OverlayTest, TheFinishedImageIsTheSourcePixelsOfTheSelectionOnAnOffsetScreen) {
  // A second screen at (800, 200): the selection is in desktop coordinates.
  const QImage source = pattern(480, 600);
  // The screen starts at desktop (800, 200), so the selection's corner (850, 260) is local (50,
  // 60) in the source, which is the region the copy below takes.
  CaptureOverlay overlay(source, {800, 200, 480, 600}, input);
  const QImage out = decode(overlay.renderPng({850, 260, 120, 70}, {}));
  ASSERT_EQ(out.size(), QSize(120, 70));
  // In the next check the selection spans 1200 to 1400 and 700 to 900, but the screen ends at 1280
  // and 800, so only 80 × 100 remain.
  EXPECT_EQ(out, source.copy(50, 60, 120, 70));
  // Clipped to the screen when the selection runs off it.
  EXPECT_EQ(decode(overlay.renderPng({1200, 700, 200, 200}, {})).size(), QSize(80, 100));
}

TEST_F(OverlayTest, ShapesAreBurntInAtTheirDesktopPlaces) {
  QImage grey(480, 600, QImage::Format_ARGB32);
  grey.fill(qRgb(128, 128, 128));
  CaptureOverlay overlay(grey, {800, 200, 480, 600}, input);
  // The white-out is a mosaic shape in white at size 8; its start and end stay default because its
  // sample points carry the path.
  DrawPointInfo whiteOut = shape(kMosaic, {}, {}, NamedColor::white, 8);
  whiteOut.points = {{900, 500}, {1100, 500}};  // two samples far apart
  const std::vector<DrawPointInfo> shapes = {
      shape(kRectangle, {850, 250}, {950, 350}, NamedColor::red),
      shape(kArrow, {1000, 300}, {1100, 300}, NamedColor::blue),
      shape(kEllipse, {1150, 600}, {1050, 650}, NamedColor::green),  // dragged up-left
      whiteOut,
  };
  // A picture is saved only when the environment names a folder, and the assertions below use the
  // shorter list without the label and pen.
  if (const char* dir = std::getenv("TESSALY_SCREENSHOT_DIR")) {
    // For looking at: the same shapes with a label and a pen stroke beside them.
    std::vector<DrawPointInfo> more = shapes;
    DrawPointInfo label = shape(kLabel, {850, 420}, {990, 450}, NamedColor::red, 16);
    label.content = "label text";
    DrawPointInfo pen = shape(kPen, {}, {}, NamedColor::green, 8);
    pen.points = {{820, 600}, {860, 640}, {900, 610}, {960, 700}};
    more.push_back(label);
    more.push_back(pen);
    decode(overlay.renderPng({800, 200, 480, 600}, more))
        .save(QString::fromLocal8Bit(dir) + QStringLiteral("/annotations.png"));
  }
  // The selection is the whole screen, so local = desktop − (800, 200), and the rectangle from
  // (850, 250) to (950, 350) lands on 50..150. The white-out's samples become (100, 300) and (300,
  // 300). The later loop requires row 303 to be pure white at every column between them, so a gap
  // between the two far-apart samples would fail it.
  const QImage out = decode(overlay.renderPng({800, 200, 480, 600}, shapes));
  ASSERT_FALSE(out.isNull());
  // Rectangle edges (local 50..150 × 50..150), not its inside.
  EXPECT_TRUE(near(out.pixel(50, 100), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(out.pixel(150, 100), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(out.pixel(100, 50), qRgb(255, 0, 0)));
  // The rectangle's centre keeps the grey background, showing an outline rather than a fill.
  EXPECT_TRUE(near(out.pixel(100, 100), qRgb(128, 128, 128)));
  // Arrow shaft and the head near the tip.
  EXPECT_TRUE(near(out.pixel(250, 100), qRgb(0, 0, 255)));
  EXPECT_TRUE(near(out.pixel(295, 100), qRgb(0, 0, 255)));
  // The arrow runs locally from (200, 100) to (300, 100). Points at 295 and at (293, 105) lie in
  // the head near the tip, while (250, 110) beside the shaft stays grey.
  EXPECT_TRUE(near(out.pixel(293, 105), qRgb(0, 0, 255)));
  EXPECT_TRUE(near(out.pixel(250, 110), qRgb(128, 128, 128)));
  // Ellipse: leftmost and rightmost points of the normalised box (250..350 × 400..450).
  EXPECT_TRUE(near(out.pixel(250, 425), qRgb(0, 255, 0)));
  // The ellipse was given from (1150, 600) to (1050, 650), so its normalised local box is 250..350
  // × 400..450 and its midline is y = 425.
  EXPECT_TRUE(near(out.pixel(350, 425), qRgb(0, 255, 0)));
  // The white-out covers the whole way between its samples.
  for (int x = 100; x <= 300; ++x) ASSERT_EQ(out.pixel(x, 303), qRgb(255, 255, 255)) << x;
}

TEST_F(OverlayTest, TextLandsWhereTheBoxShowedItAndTheBoxGrowsAsOneTypes) {
  QImage white(400, 300, QImage::Format_ARGB32);
  white.fill(Qt::white);
  CaptureOverlay overlay(white, {0, 0, 400, 300}, input);
  // The box opens at the press point with size 24 in blue, and its editor is then looked up by
  // object name.
  overlay.openBox(kText, {100, 100}, {24, NamedColor::blue});
  auto* editor = overlay.findChild<QTextEdit*>(QStringLiteral("annotationEditor"));
  ASSERT_NE(editor, nullptr);
  // The box widget is the editor's parent, so its width and position are what the user sees.
  const int before = editor->parentWidget()->width();
  editor->insertPlainText(QStringLiteral("abc abc abc"));
  const int after = editor->parentWidget()->width();
  // Typing must widen the box by more than 40 pixels, so a box that keeps a fixed width fails.
  EXPECT_GT(after, before + 40);
  const QPoint topLeft = editor->parentWidget()->pos();
  editor->insertPlainText(QStringLiteral("\nsecond line"));
  EXPECT_EQ(editor->parentWidget()->pos(), topLeft);  // grows right and down only
  // Closing with the same tool returns the typed text and the box's frame, whose corners become
  // the text shape's start and end.
  const std::optional<BoxText> box = overlay.closeBox(kText);
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, "abc abc abc\nsecond line");
  DrawPointInfo text = shape(kText, box->frame.origin(), {box->frame.right(), box->frame.bottom()},
                             NamedColor::blue, 24);
  text.content = box->text;
  const QImage out = decode(overlay.renderPng({0, 0, 400, 300}, {text}));
  int blue = 0;
  int outside = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      const QRgb p = out.pixel(x, y);
      // Strongly blue pixels with little red count as text; the white background has red 255 and
      // is never counted.
      if (qBlue(p) > 150 && qRed(p) < 100) {
        ++blue;
        // A margin around the press at (100, 100) that is 250 × 80. Any blue outside it means the
        // text was drawn away from where the box showed it.
        if (!QRect(95, 95, 250, 80).contains(x, y)) ++outside;
      }
    }
  }
  EXPECT_GT(blue, 100);
  EXPECT_EQ(outside, 0);
}

TEST_F(OverlayTest, TheToolBarAndPanelReportTheirTagsAndChoices) {
  QImage grey(800, 600, QImage::Format_ARGB32);
  grey.fill(qRgb(90, 90, 90));
  CaptureOverlay overlay(grey, {0, 0, 800, 600}, input);
  std::vector<DrawPointInfo> none;
  CanvasState state;
  state.state = CaptureState::annotating;
  state.selection = Rect{100, 100, 600, 300};
  state.toolbar = true;
  state.panelTool = kArrow;
  // This points at an empty list that outlives every show call in the test.
  state.annotations = &none;
  overlay.show(state);
  // The views have no meta-object of their own: found by name.
  auto* bar =
      dynamic_cast<ToolView*>(overlay.findChild<QWidget*>(QStringLiteral("captureToolBar")));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  // The selection's right edge is 700 and the bar is 500 wide, so x = 200. Its bottom is 400, and
  // 4 below that gives y = 404.
  EXPECT_EQ(bar->geometry(), QRect(200, 404, 500, 36));  // right-aligned under the selection
  for (const char* name : {"screenshot_rect", "screenshot_arrow", "screenshot_ok"})
    testsupport::click(bar->findChild<QWidget*>(QString::fromLatin1(name)));
  // The rect, arrow and ok buttons report tags 11, 9 and 0, in the order they were clicked.
  EXPECT_EQ(input.tags, (std::vector<int>{11, 9, 0}));
  auto* panel = dynamic_cast<ToolSettingView*>(
      overlay.findChild<QWidget*>(QStringLiteral("captureToolSettings")));
  ASSERT_NE(panel, nullptr);
  // The panel is set to the arrow page before a choice is clicked, and "choice7" reports 7
  // unchanged.
  panel->setView(kArrow, {1, 4});
  testsupport::click(panel->findChild<QWidget*>(QStringLiteral("choice7")));
  EXPECT_EQ(input.choices, (std::vector<int>{7}));
  // Against the bottom of the screen the bar goes inside the selection.
  state.selection = Rect{100, 300, 600, 290};
  overlay.show(state);
  // Row 599 is the last row of the 600-high screen.
  EXPECT_LE(bar->geometry().bottom(), 599);
}

}  // namespace
