// The real program under Xvfb with openbox: one wide screen split into two monitors with
// xrandr, the second 200 pixels lower, and two coloured windows. xdotool is the user; the root
// window's pixels show what the overlays paint; xclip reads the clipboard back.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "TempDir.h"
#include "permissions/linux/LinuxPermissionProbe.h"

// Xlib last: its macros (None, Status) break the C++ headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testsupport::readFile;

using testsupport::DesktopSession;

constexpr QRgb kRoot = 0x406080;
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kGreen = 0x00FF00;

class CaptureEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready());
    display = XOpenDisplay(desktop.display().c_str());
    ASSERT_NE(display, nullptr);
    // Monitor A 800 × 800 at the origin; monitor B 480 × 600 to its right, 200 lower.
    ASSERT_EQ(sh("xrandr --setmonitor A 800/211x800/211+0+0 screen"), 0);
    ASSERT_EQ(sh("xrandr --setmonitor B 480/127x600/159+800+200 none"), 0);
    ASSERT_EQ(sh("xsetroot -solid '#406080'"), 0);
    red = openWindow("red", 100, 140, 240, 160, kRed);
    green = openWindow("green", 930, 420, 200, 150, kGreen);
    // openbox, busy with the new monitors, may drop a map request: ask again until it shows.
    const bool painted = DesktopSession::waitUntil([&] {
      const bool shown = pixel(client(red).x() + 20, client(red).y() + 20) == kRed &&
                         pixel(client(green).x() + 20, client(green).y() + 20) == kGreen;
      if (!shown) {
        XMapRaised(display, red);
        XMapRaised(display, green);
        XFlush(display);
      }
      return shown;
    });
    ASSERT_TRUE(painted) << std::hex << pixel(client(red).x() + 20, client(red).y() + 20) << " "
                         << pixel(client(green).x() + 20, client(green).y() + 20) << std::dec
                         << " red at " << client(red).x() << "," << client(red).y() << " green at "
                         << client(green).x() << "," << client(green).y();
    app = std::make_unique<ChildProcess>(std::vector<std::string>{TESSALY_BINARY}, environment());
    ASSERT_TRUE(app->started());
    // The program's own windows would lie over the ones this test points at: close them (the
    // program keeps running). Run from a build tree, the device rule is not installed, so it
    // opens its permissions window at start too.
    std::vector<std::string> windows{"Tessaly"};
    std::string note;
    if (LinuxPermissionProbe().deviceAccess(&note) != 0) windows.push_back("权限管理");
    for (const std::string& name : windows) {
      unsigned long window = 0;
      ASSERT_TRUE(DesktopSession::waitUntil([&] {
        return (window = desktop.findClient(name)) != 0;
      })) << name
          << " did not show\n"
          << app->output();
      desktop.closeWindow(window);
      ASSERT_TRUE(DesktopSession::waitUntil([&] { return desktop.findClient(name) == 0; }));
    }
  }

  void TearDown() override {
    app.reset();
    if (display) XCloseDisplay(display);
  }

  std::vector<std::string> environment() const {
    return testsupport::programEnvironment(desktop.display(), home.path());
  }

  int sh(const std::string& command) {
    return testsupport::commandStatus("export DISPLAY=" + desktop.display() + "; " + command);
  }
  void xdo(const std::string& args) { ASSERT_EQ(sh("xdotool " + args), 0) << args; }

  unsigned long openWindow(const char* name, int x, int y, int w, int h, QRgb colour) {
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, x, y, w, h, 0, 0, colour);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, name);
    XMapWindow(display, window);
    XFlush(display);
    return window;
  }

  // Where a window's own area is on the desktop (openbox adds its frame around it).
  QRect client(unsigned long window) {
    XWindowAttributes attrs;
    XGetWindowAttributes(display, window, &attrs);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return QRect(x, y, attrs.width, attrs.height);
  }

  QImage grab(const QRect& r) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x(), r.y(), r.width(),
                              r.height(), AllPlanes, ZPixmap);
    QImage out(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y) {
      for (int x = 0; x < r.width(); ++x)
        out.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y) & 0xFFFFFF) | 0xFF000000u);
    }
    XDestroyImage(image);
    return out;
  }
  QRgb pixel(int x, int y) { return grab(QRect(x, y, 1, 1)).pixel(0, 0) & 0xFFFFFF; }
  // openbox redraws a window's frame in another colour when the focus moves, and after the
  // program's windows closed it moves the focus in its own time: give it to the red window and
  // take the picture once two grabs agree.
  QImage settledGrab(const QRect& r) {
    xdo("windowactivate --sync " + std::to_string(red));
    QImage last = grab(r);
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      QImage now = grab(r);
      if (now == last) return now;
      last = std::move(now);
    }
    return last;
  }
  // Where two pictures differ, for the failure message.
  static std::string difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
      return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
             std::to_string(b.width()) + "x" + std::to_string(b.height());
    }
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        if (a.pixel(x, y) == b.pixel(x, y)) continue;
        if (count++ == 0) {
          std::ostringstream s;
          s << "first at " << x << "," << y << ": " << std::hex << (a.pixel(x, y) & 0xFFFFFF)
            << " vs " << (b.pixel(x, y) & 0xFFFFFF);
          first = s.str();
        }
      }
    }
    return std::to_string(count) + " pixels differ, " + first;
  }
  // A third darker, as the overlay dims what is not selected.
  static bool dimmed(QRgb p, QRgb original) {
    auto darker = [](int v, int o) { return o == 0 ? v == 0 : v < o * 0.8 && v > o * 0.5; };
    return darker(qRed(p), qRed(original)) && darker(qGreen(p), qGreen(original)) &&
           darker(qBlue(p), qBlue(original));
  }

  // `tessaly --capture` hands the verb to the running program; then the overlays show. The
  // pointer's screen highlights what is under it, so the pointer starts away from monitor B's
  // corner, where the test looks for the dimmed overlay.
  void startCapture(QPoint pointer = {790, 10}) {
    xdo("mousemove " + xy(pointer));
    // The program owns the instance channel once it has said which dictation it uses.
    ASSERT_NE(app->waitFor("dictation:"), std::string::npos) << app->output();
    std::string command = "env -i";
    for (const std::string& var : environment()) command += " '" + var + "'";
    command += " " TESSALY_BINARY " --capture";
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return sh(command) == 0; }));
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return dimmed(pixel(1250, 780), kRoot); }))
        << "the second monitor's overlay did not show: " << app->output();
  }
  void waitForOverlayGone() {
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return pixel(1250, 780) == kRoot; }));
  }
  void drag(QPoint from, QPoint to) {
    const QPoint mid = (from + to) / 2;
    xdo("mousemove " + xy(from) + " mousedown 1 mousemove " + xy(from + QPoint(3, 3)) +
        " mousemove " + xy(mid) + " mousemove " + xy(to) + " mouseup 1");
  }
  void click(QPoint at) { xdo("mousemove " + xy(at) + " click 1"); }
  static std::string xy(QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }

  // The tool bar of a selection on a screen: right-aligned under it.
  static QPoint button(const QRect& selection, const QRect& screen, int buttonX) {
    const QRect r = selection.translated(-screen.topLeft());
    const int x = std::max(500, r.x() + r.width()) - 500;
    return screen.topLeft() + QPoint(x + buttonX + 16, r.y() + r.height() + 4 + 2 + 16);
  }

  QImage clipboardImage() {
    const std::string file = home.file("clip.png");
    std::filesystem::remove(file);
    if (sh("xclip -selection clipboard -t image/png -o > " + file + " 2>/dev/null") != 0) return {};
    QImage image;
    image.load(QString::fromStdString(file), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
  }
  ::testing::AssertionResult clipboardImageIs(const QImage& expected) {
    QImage last;
    if (DesktopSession::waitUntil([&] { return (last = clipboardImage()) == expected; },
                                  std::chrono::seconds(10)))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "clipboard: " << difference(last, expected);
  }

  DesktopSession desktop;
  testsupport::TempDir home;
  Display* display = nullptr;
  unsigned long red = 0;
  unsigned long green = 0;
  std::unique_ptr<ChildProcess> app;

  const QRect screenA{0, 0, 800, 800};
  const QRect screenB{800, 200, 480, 600};
};

TEST_F(CaptureEndToEndTest, HoverHighlightsTheWindowUnderThePointerOnEitherMonitor) {
  const QRect r = client(red);
  const QRect g = client(green);
  startCapture(r.center());
  ASSERT_TRUE(DesktopSession::waitUntil([&] { return pixel(r.x() + 30, r.y() + 30) == kRed; }));
  EXPECT_TRUE(dimmed(pixel(g.x() + 30, g.y() + 30), kGreen));
  EXPECT_TRUE(dimmed(pixel(20, 700), kRoot));

  xdo("mousemove " + xy(g.center()) + " mousemove " + xy(g.center() + QPoint(5, 5)));
  EXPECT_TRUE(DesktopSession::waitUntil([&] { return pixel(g.x() + 30, g.y() + 30) == kGreen; }));
  EXPECT_TRUE(
      DesktopSession::waitUntil([&] { return dimmed(pixel(r.x() + 30, r.y() + 30), kRed); }));

  // The second monitor's empty desktop: the whole monitor.
  xdo("mousemove 1200 760 mousemove 1205 765");
  EXPECT_TRUE(DesktopSession::waitUntil([&] { return pixel(1100, 300) == kRoot; }));
  EXPECT_TRUE(dimmed(pixel(g.x() + 30, g.y() + 30), kGreen) == false);
  EXPECT_TRUE(dimmed(pixel(20, 700), kRoot));

  xdo("key Escape");
  waitForOverlayGone();
}

TEST_F(CaptureEndToEndTest, DoneCopiesTheSourcePixelsSaveWritesThemAndEscapeCopiesNothing) {
  const QRect r = client(red);
  // Part of the red window and the desktop around it.
  const QRect selection(r.x() - 40, r.y() + 20, 200, 120);
  const QImage source = settledGrab(selection);
  startCapture();
  drag(selection.topLeft(), selection.bottomRight());
  click(button(selection, screenA, 425));  // 完成
  waitForOverlayGone();
  EXPECT_TRUE(clipboardImageIs(source));

  // Escape after a selection: the clipboard keeps what it had.
  ASSERT_EQ(sh("printf keep | xclip -selection clipboard -i"), 0);
  startCapture();
  drag(selection.topLeft(), selection.bottomRight());
  xdo("key Escape");
  waitForOverlayGone();
  EXPECT_EQ(
      testsupport::runCommand("DISPLAY=" + desktop.display() + " xclip -selection clipboard -o")
          .output,
      "keep");

  // Save: the panel proposes TH_<time>.png; the user types a path of their own.
  startCapture();
  drag(selection.topLeft(), selection.bottomRight());
  click(button(selection, screenA, 385));  // 保存图片
  const std::string target = home.file("saved.png");
  unsigned long panel = 0;
  ASSERT_TRUE(
      DesktopSession::waitUntil([&] { return (panel = desktop.findClient("保存图片")) != 0; }));
  xdo("windowactivate --sync " + std::to_string(panel));
  xdo("key --clearmodifiers ctrl+a");
  xdo("type --delay 5 '" + target + "'");
  xdo("key Return");
  ASSERT_TRUE(DesktopSession::waitUntil([&] { return std::filesystem::exists(target); }));
  QImage saved;
  ASSERT_TRUE(
      DesktopSession::waitUntil([&] { return saved.load(QString::fromStdString(target), "PNG"); }));
  saved = saved.convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(saved == source) << difference(saved, source);
}

// Counts pixels of a colour (within a tolerance) inside a rectangle of an image.
int countNear(const QImage& image, const QRect& area, QRgb colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60 &&
          std::abs(qBlue(p) - qBlue(colour)) < 60) {
        ++n;
      }
    }
  }
  return n;
}

TEST_F(CaptureEndToEndTest, ShapesAndTextAreBurntInOnTheSecondMonitorAndUndoRemovesTheLast) {
  const std::string settings = home.file("tessaly/settings.json");
  const QRect selection(820, 230, 361, 331);
  startCapture();
  drag(selection.topLeft(), selection.bottomRight());
  click(button(selection, screenB, 10));  // rectangle, red by default
  drag({850, 260}, {950, 340});
  click(button(selection, screenB, 90));  // arrow
  // Its panel under the tool bar: blue is the fifth choice.
  const QRect local = selection.translated(-screenB.topLeft());
  const int panelX = std::max(236, local.x() + local.width() - 176) - 236;
  const int panelY = local.y() + local.height() + 4 + 36 + 4;
  click(screenB.topLeft() + QPoint(panelX + 112 + 10, panelY + 5 + 10));
  drag({1000, 300}, {1100, 300});
  click(button(selection, screenB, 250));  // text
  click({1000, 440});
  xdo("type --delay 20 abc");
  click(button(selection, screenB, 425));  // 完成
  waitForOverlayGone();

  QImage out;
  ASSERT_TRUE(DesktopSession::waitUntil([&] {
    out = clipboardImage();
    return out.size() == selection.size();
  }));
  const QPoint o = selection.topLeft();
  EXPECT_GT(countNear(out, QRect(QPoint(850, 258) - o, QSize(101, 5)), kRed), 150);  // top edge
  EXPECT_EQ(countNear(out, QRect(QPoint(870, 280) - o, QSize(60, 40)), kRed), 0);    // inside
  EXPECT_GT(countNear(out, QRect(QPoint(1010, 298) - o, QSize(80, 5)), 0x0000FF), 200);
  EXPECT_GT(countNear(out, QRect(QPoint(1085, 290) - o, QSize(16, 20)), 0x0000FF), 40);  // head
  const QRect textArea(QPoint(995, 435) - o, QSize(60, 30));
  EXPECT_GT(countNear(out, textArea, kRed), 20) << "the typed text is not in the picture";
  // Choosing the tools stored their first choices; the arrow's colour the user's.
  ASSERT_TRUE(DesktopSession::waitUntil([&] {
    const std::string text = readFile(settings);
    return text.find("\"rect_size\"") != std::string::npos &&
           text.find("\"arrow_color\": \"1\"") != std::string::npos;
  })) << readFile(settings);

  // On the first monitor: a rectangle, then an arrow that is undone.
  const QRect second(60, 420, 300, 200);
  startCapture();
  drag(second.topLeft(), second.bottomRight());
  click(button(second, screenA, 10));
  drag({100, 450}, {200, 550});
  click(button(second, screenA, 90));
  drag({220, 500}, {330, 500});
  click(button(second, screenA, 290));  // 撤销
  click(button(second, screenA, 425));
  waitForOverlayGone();
  ASSERT_TRUE(DesktopSession::waitUntil([&] {
    out = clipboardImage();
    return out.size() == second.size();
  })) << out.width()
      << "x" << out.height() << "\n"
      << app->output();
  const QPoint o2 = second.topLeft();
  EXPECT_GT(countNear(out, QRect(QPoint(100, 448) - o2, QSize(101, 5)), kRed), 150);
  EXPECT_EQ(countNear(out, QRect(QPoint(230, 495) - o2, QSize(100, 10)), 0x0000FF), 0);
}

}  // namespace
