// The voice windows' controllers on virtual time, against recording fake windows: the last 20
// levels, the 0.05 s redraw, the correction window's growth and the close buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "ManualLoop.h"
#include "session/QvCorrectWindowControl.h"
#include "session/QvWaveWindowControl.h"
#include "session/VoiceWindowGeometry.h"

namespace {

constexpr double kScreenWidth = 1440;

struct FakeWaveWindow : WaveWindowView {
  double screenWidth() const override { return kScreenWidth; }
  void setFrame(const core::Rect& f) override { frame = f; }
  void orderFront() override { visible = true; }
  void orderOut() override { visible = false; }
  void drawBars(const std::vector<core::Rect>& b) override {
    bars = b;
    ++draws;
  }
  void setCloseAction(std::function<void()> a) override { close = std::move(a); }

  core::Rect frame;
  bool visible = false;
  std::vector<core::Rect> bars;
  int draws = 0;
  std::function<void()> close;
};

// Text width: 10 points per byte, so a test picks a width by the length of its text.
struct FakeCorrectWindow : CorrectWindowView {
  double screenWidth() const override { return kScreenWidth; }
  double textWidth(const std::string& text) const override {
    longestMeasured = std::max(longestMeasured, text.size());
    return 10.0 * static_cast<double>(text.size());
  }
  void setLayout(const CorrectWindowLayout& l) override { layout = l; }
  void orderFront() override { visible = true; }
  void orderOut() override { visible = false; }
  void setCloseAction(std::function<void()> a) override { close = std::move(a); }

  CorrectWindowLayout layout;
  bool visible = false;
  std::function<void()> close;
  mutable std::size_t longestMeasured = 0;
};

struct RecordingDelegate : QvVoiceWindowDelegate {
  void useCloseWave() override { ++waveCloses; }
  void useCloseCorrectIcon() override { ++correctCloses; }
  int waveCloses = 0;
  int correctCloses = 0;
};

double barLevel(const core::Rect& bar) {
  return bar.size.height / 2 / ((40 - 4) * 0.5 / 100);
}

}  // namespace

TEST(WaveLevels, ThreeLevelsDrawSeventeenMinimumBarsThenTheirOwn) {
  WaveLevels levels;
  for (double v : {30.0, 40.0, 50.0}) levels.addData(v);
  const auto bars = levels.bars(136, 40);
  ASSERT_EQ(bars.size(), 20u);
  for (int i = 0; i < 17; ++i) EXPECT_DOUBLE_EQ(barLevel(bars[i]), 20) << i;
  EXPECT_DOUBLE_EQ(barLevel(bars[17]), 30);
  EXPECT_DOUBLE_EQ(barLevel(bars[18]), 40);
  EXPECT_DOUBLE_EQ(barLevel(bars[19]), 50);
  // Bar 0 at x = 5, then every (136 - 10) / 20 points; each centred on the middle line.
  EXPECT_DOUBLE_EQ(bars[0].origin.x, 5);
  EXPECT_DOUBLE_EQ(bars[19].origin.x, 5 + 19 * 6.3);
  for (const auto& bar : bars) {
    EXPECT_DOUBLE_EQ(bar.size.width, 1.5);
    EXPECT_DOUBLE_EQ(bar.origin.y + bar.size.height / 2, 20);
  }
  // A full-scale signal fills about 90 % of the usable height; silence stays at the minimum.
  levels.addData(90);
  EXPECT_DOUBLE_EQ(levels.bars(136, 40).back().size.height, 90 * 36 / 100.0);
}

TEST(WaveLevels, KeepsTheLastTwentyAndSurvivesBadLevels) {
  WaveLevels levels;
  for (int i = 1; i <= 21; ++i) levels.addData(i * 4.0);
  ASSERT_EQ(levels.dataArray().size(), 20u);
  EXPECT_DOUBLE_EQ(levels.dataArray().front(), 8);  // the first level (4) was pushed out
  EXPECT_DOUBLE_EQ(levels.dataArray().back(), 84);
  levels.addData(std::numeric_limits<double>::quiet_NaN());
  levels.addData(1e12);
  const auto bars = levels.bars(136, 40);
  EXPECT_DOUBLE_EQ(barLevel(bars[18]), 20);  // not a number: silence
  EXPECT_LE(bars[19].size.height, 40.0);     // never taller than the view
  levels.clearData();
  EXPECT_TRUE(levels.dataArray().empty());
}

TEST(QvWaveWindowControl, RedrawsEveryFiftyMillisecondsWithTheLatestLevels) {
  testsupport::ManualLoop loop;
  FakeWaveWindow window;
  QvWaveWindowControl control(loop, window);
  control.show();
  loop.runUntilIdle();
  EXPECT_EQ(window.draws, 1);  // first tick at once
  control.addVolume(60);
  EXPECT_DOUBLE_EQ(barLevel(window.bars.back()), 20);  // not until the next tick
  loop.advance(49);
  EXPECT_EQ(window.draws, 1);
  loop.advance(1);
  EXPECT_EQ(window.draws, 2);
  EXPECT_DOUBLE_EQ(barLevel(window.bars.back()), 60);
  loop.advance(1000);
  EXPECT_EQ(window.draws, 22);
  control.clearData();
  loop.advance(50);
  EXPECT_DOUBLE_EQ(barLevel(window.bars.back()), 20);
}

// A hidden window leaves the program asleep: no redraw timer until it is shown, none after it
// is hidden, and showing it twice does not start a second timer.
TEST(QvWaveWindowControl, RedrawsOnlyWhileShown) {
  testsupport::ManualLoop loop;
  FakeWaveWindow window;
  QvWaveWindowControl control(loop, window);
  loop.advance(1000);
  EXPECT_EQ(window.draws, 0);
  EXPECT_EQ(loop.pendingCount(), 0u);

  control.show();
  control.show();
  loop.advance(500);
  EXPECT_EQ(window.draws, 11);  // at once, then every 50 ms: one timer
  control.hidden();
  loop.advance(50);  // the cancelled tick drains
  EXPECT_EQ(loop.pendingCount(), 0u);
  const int draws = window.draws;
  loop.advance(1000);
  EXPECT_EQ(window.draws, draws);

  control.addVolume(60);
  control.show();
  loop.runUntilIdle();
  EXPECT_EQ(window.draws, draws + 1);  // shown again: drawn at once with the latest level
  EXPECT_DOUBLE_EQ(barLevel(window.bars.back()), 60);
}

TEST(QvWaveWindowControl, ShowsAtItsPlaceAndTheTimerStopsWithIt) {
  testsupport::ManualLoop loop;
  FakeWaveWindow window;
  {
    QvWaveWindowControl control(loop, window);
    control.show();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.frame, (core::Rect{{kScreenWidth - 320, 132}, {200, 58}}));
    control.hidden();
    EXPECT_FALSE(window.visible);
    loop.advance(100);
  }
  const int draws = window.draws;
  loop.advance(1000);
  EXPECT_EQ(window.draws, draws);
  EXPECT_FALSE(window.close);  // the dropped controller is no longer the button's target
}

TEST(QvVoiceWindows, CloseButtonsCallTheirDelegateOperation) {
  testsupport::ManualLoop loop;
  FakeWaveWindow wave;
  FakeCorrectWindow correct;
  QvWaveWindowControl waveControl(loop, wave);
  QvCorrectWindowControl correctControl(loop, correct);
  wave.close();  // no delegate yet: nothing happens
  RecordingDelegate delegate;
  waveControl.setDelegate(&delegate);
  correctControl.setDelegate(&delegate);
  wave.close();
  EXPECT_EQ(delegate.waveCloses, 1);
  EXPECT_EQ(delegate.correctCloses, 0);
  correct.close();
  correct.close();
  EXPECT_EQ(delegate.correctCloses, 2);
  EXPECT_EQ(delegate.waveCloses, 1);
  // An owner that keeps the default operations is fine too.
  QvVoiceWindowDelegate quiet;
  waveControl.setDelegate(&quiet);
  wave.close();
}

TEST(QvCorrectWindowControl, EmptyWindowAfterShow) {
  testsupport::ManualLoop loop;
  FakeCorrectWindow window;
  QvCorrectWindowControl control(loop, window);
  EXPECT_EQ(window.layout.frame, (core::Rect{{kScreenWidth - 480, 132}, {320, 48}}));
  EXPECT_FALSE(window.layout.textHolder);
  control.show();
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(window.layout.frame, (core::Rect{{kScreenWidth - 680, 132}, {64, 48}}));
  EXPECT_EQ(window.layout.textHolder, (core::Rect{{36, 0}, {16, 40}}));
  EXPECT_FALSE(window.layout.textField);
  EXPECT_EQ(window.layout.closeButton, (core::Rect{{40, 28}, {20, 20}}));
}

struct TextCase {
  const char* name;
  std::size_t bytes;  // 10 points each
  double windowWidth;
  double fieldWidth;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class CorrectWindowText : public testing::TestWithParam<TextCase> {};

TEST_P(CorrectWindowText, WindowGrowsWithTheTextUpTo600Points) {
  testsupport::ManualLoop loop;
  FakeCorrectWindow window;
  QvCorrectWindowControl control(loop, window);
  control.show();
  const std::string text(GetParam().bytes, 'x');
  control.setText(text);
  EXPECT_FALSE(window.layout.textField);  // applied on the main loop, not on the caller's thread
  loop.runUntilIdle();
  const CorrectWindowLayout& l = window.layout;
  EXPECT_EQ(l.text, text);
  EXPECT_EQ(l.frame, (core::Rect{{kScreenWidth - 680, 132}, {GetParam().windowWidth, 48}}));
  EXPECT_EQ(l.textField, (core::Rect{{8, 4}, {GetParam().fieldWidth, 24}}));
  EXPECT_EQ(l.textHolder, (core::Rect{{36, 0}, {GetParam().fieldWidth + 16, 40}}));
  EXPECT_EQ(l.closeButton, (core::Rect{{GetParam().windowWidth - 28, 28}, {20, 20}}));
}

INSTANTIATE_TEST_SUITE_P(Widths, CorrectWindowText,
                         testing::Values(TextCase{"empty", 0, 76, 10},
                                         TextCase{"short", 12, 196, 130},
                                         TextCase{"exactly600", 60, 676, 610},
                                         TextCase{"wide700", 70, 666, 600},
                                         TextCase{"veryWide", 256, 666, 600}),
                         [](const auto& p) { return std::string(p.param.name); });

// A running text of any length from the service: the window measures and shows only a bounded
// tail of it (its end is what is being spoken), and controls in it are not shown.
TEST(QvCorrectWindowControl, AHugeTextShowsItsEndAndOnlyThatReachesTheMainLoop) {
  testsupport::ManualLoop loop;
  FakeCorrectWindow window;
  QvCorrectWindowControl control(loop, window);
  control.show();
  std::string huge(16 << 20, 'x');
  huge += "\n今天天气很好\x1b";
  control.setText(huge);
  loop.runUntilIdle();
  const std::size_t bound = 4 * QvCorrectWindowControl::kShownCharacters + 3;  // and the "…"
  EXPECT_LE(window.longestMeasured, bound);
  EXPECT_LE(window.layout.text.size(), bound);
  const std::string end = "x今天天气很好";
  ASSERT_GE(window.layout.text.size(), end.size());
  EXPECT_EQ(window.layout.text.substr(0, 3), "…");
  EXPECT_EQ(window.layout.text.substr(window.layout.text.size() - end.size()), end);
  EXPECT_EQ(window.layout.frame.size.width, 666);

  // Bytes that are no UTF-8: still a bounded walk and a bounded text.
  for (const char junk : {'\x80', '\xff'}) {
    control.setText(std::string(1 << 20, junk));
    loop.runUntilIdle();
    EXPECT_LE(window.longestMeasured, 3 * QvCorrectWindowControl::kShownCharacters + 3);
  }
}

TEST(QvCorrectWindowControl, ShownTextKeepsShortTextsWholeAndCutsLongOnesAtCharacters) {
  EXPECT_EQ(QvCorrectWindowControl::shownText("今天 ok"), "今天 ok");
  std::string cjk;
  for (int i = 0; i < 300; ++i) cjk += "天";
  const std::string shown = QvCorrectWindowControl::shownText(cjk + "好");
  std::string expected = "…";
  for (std::size_t i = 0; i < QvCorrectWindowControl::kShownCharacters - 1; ++i) expected += "天";
  EXPECT_EQ(shown, expected + "好");
}

TEST(QvCorrectWindowControl, HiddenDropsTheTextAndShowStartsEmptyAgain) {
  testsupport::ManualLoop loop;
  FakeCorrectWindow window;
  QvCorrectWindowControl control(loop, window);
  control.show();
  control.setText("hello world");
  loop.runUntilIdle();
  control.hidden();
  EXPECT_FALSE(window.visible);
  EXPECT_FALSE(window.layout.textHolder);
  EXPECT_TRUE(window.layout.text.empty());
  control.show();
  EXPECT_EQ(window.layout.frame.size.width, 64);
  EXPECT_TRUE(window.layout.text.empty());
}

TEST(QvCorrectWindowControl, TextFromAnotherThreadArrivesOnTheMainLoopInOrder) {
  testsupport::ManualLoop loop;
  FakeCorrectWindow window;
  QvCorrectWindowControl control(loop, window);
  control.show();
  std::thread worker([&] {
    control.setText("今天");
    control.setText("今天天气很好");
  });
  worker.join();
  EXPECT_FALSE(window.layout.textField);
  loop.runUntilIdle();
  EXPECT_EQ(window.layout.text, "今天天气很好");
}

TEST(QvCorrectWindowControl, TextPostedBeforeTheWindowWentAwayIsDropped) {
  testsupport::ManualLoop loop;
  FakeCorrectWindow window;
  {
    QvCorrectWindowControl control(loop, window);
    control.show();
    control.setText("late");
  }
  window.layout = {};
  loop.runUntilIdle();
  EXPECT_TRUE(window.layout.text.empty());
}

TEST(VoiceWindowGeometry, BottomLeftRectanglesBecomeTopLeftOnes) {
  using voicewindow::toTopLeft;
  // The volume-bar window on an 800-point-high screen, and its close button in the window.
  EXPECT_EQ(toTopLeft({{960, 132}, {200, 58}}, 800), (core::Rect{{960, 610}, {200, 58}}));
  EXPECT_EQ(toTopLeft(voicewindow::kWaveClose, 58), (core::Rect{{180, 2}, {20, 20}}));
  EXPECT_EQ(toTopLeft({{36, 0}, {16, 40}}, 48), (core::Rect{{36, 8}, {16, 40}}));
}
