// The OCR window's controller on virtual time, with a fake recogniser and a fake view.
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "OcrFakes.h"
#include "ocr/OCRWindowController.h"

namespace {

using Kind = OcrResult::Kind;
using Tone = OCRWindowView::Tone;
using ocrtest::linesResult;
using State = OCRWindowController::State;

class OCRWindowControllerTest : public ::testing::Test {
 protected:
  OCRWindowControllerTest() {
    // Builds the controller on the fixture's virtual loop with a separate serial writer queue. The
    // write function records each path and text and answers with writeSucceeds, so save tests can
    // make it fail.
    control = std::make_unique<OCRWindowController>(
        OCRWindowController::Services{fx.loop, *writer, pasteboard, engine,
                                      [this](const std::string& path, const std::string& text) {
                                        written.emplace_back(path, text);
                                        return writeSucceeds;
                                      }},
        view);
  }

  // Looks for a log record matching both type and message exactly. Copy and save log through the
  // loop, so callers run it until idle first.
  bool logged(int64_t type, const std::string& text) const {
    for (const auto& log : fx.logs()) {
      if (log.type == type && log.message == text) return true;
    }
    return false;
  }
  // Recognised lines a, b, c on screen.
  void showThreeLines() {
    // setData sends a request under a new tag, and answering with currentTag makes these lines the
    // answer for the image on screen.
    control->setData("png");
    engine.answer(control->currentTag(), linesResult({"a", "b", "c"}));
  }

  testsupport::CoreFixture fx;
  std::shared_ptr<platform::Loop> writer = fx.loop.queueFactory().makeSerialQueue("writer");
  ocrtest::FakePasteboard pasteboard;
  ocrtest::FakeRecognizer engine;
  ocrtest::FakeView view;
  std::vector<std::pair<std::string, std::string>> written;
  bool writeSucceeds = true;
  std::unique_ptr<OCRWindowController> control;
};

TEST_F(OCRWindowControllerTest, ANewImageWaitsThenTimesOutAfterTenSeconds) {
  control->setData("png-1");
  EXPECT_EQ(control->state(), State::waiting);
  EXPECT_EQ(view.hint, OCRWindowController::kWaiting);
  EXPECT_EQ(view.hintTone, Tone::waiting);
  EXPECT_FALSE(view.listShown);
  EXPECT_FALSE(view.selectAll);
  EXPECT_TRUE(view.visible);
  ASSERT_EQ(engine.requests.size(), 1u);
  EXPECT_EQ(engine.requests[0].image, "png-1");

  // The time-out is exactly 10000 ms: at 9999 the state is still waiting, and one more millisecond
  // switches it.
  fx.loop.advance(9999);
  EXPECT_EQ(control->state(), State::waiting);
  fx.loop.advance(1);
  EXPECT_EQ(control->state(), State::timeout);
  EXPECT_EQ(view.hint, OCRWindowController::kTimeout);
  EXPECT_EQ(view.hintTone, Tone::alarm);

  // The answer that comes after the time-out does not undo it.
  engine.answer(engine.requests[0].tag, linesResult({"late"}));
  EXPECT_EQ(control->state(), State::timeout);
  EXPECT_FALSE(view.listShown);
}

TEST_F(OCRWindowControllerTest, ASecondImageRestartsTheWaitAndTheTimeOut) {
  control->setData("png-1");
  // The second image at 6000 re-arms the wait. At 12000 it is only 6000 after the second image, so
  // still waiting; at 16000 it is 10000 after, so timed out.
  fx.loop.advance(6000);
  control->setData("png-2");
  fx.loop.advance(6000);
  EXPECT_EQ(control->state(), State::waiting) << "the first image's time-out was re-armed";
  fx.loop.advance(4000);
  EXPECT_EQ(control->state(), State::timeout);
}

TEST_F(OCRWindowControllerTest, ALateAnswerForAnEarlierImageNeverFillsTheList) {
  control->setData("png-1");
  control->setData("png-2");
  ASSERT_EQ(engine.requests.size(), 2u);
  // Each request has its own tag, and only an answer with the current tag is taken.
  ASSERT_NE(engine.requests[0].tag, engine.requests[1].tag);
  engine.answer(engine.requests[0].tag, linesResult({"old"}));
  EXPECT_EQ(control->state(), State::waiting);
  EXPECT_TRUE(control->lines().empty());
  EXPECT_FALSE(view.listShown);

  engine.answer(engine.requests[1].tag, linesResult({"new"}));
  EXPECT_EQ(control->state(), State::result);
  ASSERT_EQ(view.rows.size(), 1u);
  // Rows show the 1-based index, a dot and two spaces before the text.
  EXPECT_EQ(view.rows[0].text, "1.  new");
  // And the first one, arriving last, changes nothing either.
  engine.answer(engine.requests[0].tag, linesResult({"old"}));
  EXPECT_EQ(view.rows[0].text, "1.  new");
  // A result cancels the time-out, so 20000 ms later the state has not moved.
  fx.loop.advance(20000);
  EXPECT_EQ(control->state(), State::result) << "the time-out was cancelled";
}

TEST_F(OCRWindowControllerTest, EachOutcomeHasItsState) {
  struct Case {
    const char* name;
    OcrResult result;
    State state;
    std::optional<std::string> hint;
    Tone tone;
  };
  // Each non-line kind needs only its kind set; the rest of the result stays default.
  OcrResult noResult;
  noResult.kind = Kind::noResult;
  OcrResult error;
  error.kind = Kind::error;
  OcrResult noNetwork;
  noNetwork.kind = Kind::noNetwork;
  OcrResult failed;
  failed.kind = Kind::failed;
  OcrResult unavailable;
  unavailable.kind = Kind::unavailable;
  const std::vector<Case> cases = {
      {"lines", linesResult({"x", "y"}), State::result, std::nullopt, Tone::waiting},
      {"no lines", linesResult({}), State::empty, OCRWindowController::kEmpty, Tone::waiting},
      {"service found nothing", noResult, State::empty, OCRWindowController::kEmpty, Tone::waiting},
      {"unreadable answer", error, State::error, OCRWindowController::kError, Tone::waiting},
      {"no network", noNetwork, State::failed, OCRWindowController::kNoNetwork, Tone::alarm},
      {"transfer failed", failed, State::failed, OCRWindowController::kFailed, Tone::alarm},
      {"offline data missing", unavailable, State::failed, OCRWindowController::kUnavailable,
       Tone::alarm},
  };
  // One controller takes every case in turn; each setData starts a new request and tag, so nothing
  // from the previous case may leak. A hint is shown exactly when the list is not, and its tone is
  // checked only then. An empty line list counts the same as the service finding nothing.
  // Advancing 10000 ms afterwards checks that each outcome stopped the time-out.
  for (const Case& c : cases) {
    control->setData("png");
    engine.answer(control->currentTag(), c.result);
    EXPECT_EQ(control->state(), c.state) << c.name;
    EXPECT_EQ(view.hint, c.hint) << c.name;
    EXPECT_EQ(view.listShown, !c.hint.has_value()) << c.name;
    if (c.hint) {
      EXPECT_EQ(view.hintTone, c.tone) << c.name;
    }
    fx.loop.advance(10000);
    EXPECT_EQ(control->state(), c.state) << c.name << ": the time-out was not cancelled";
  }
}

TEST_F(OCRWindowControllerTest, TickingRowsDrivesTheSelectAllBox) {
  showThreeLines();
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_FALSE(view.rows[0].checked);
  // rowClicked toggles one row, and select-all shows ticked only while every row is ticked.
  control->rowClicked(0);
  control->rowClicked(1);
  EXPECT_TRUE(view.rows[0].checked);
  EXPECT_FALSE(view.selectAll);
  control->rowClicked(2);
  EXPECT_TRUE(view.selectAll) << "every line ticked by hand";
  control->rowClicked(1);
  EXPECT_FALSE(view.selectAll);
  EXPECT_FALSE(view.rows[1].checked);
  control->rowClicked(99);  // a stale click from a longer list
  // An index past the end is ignored and leaves the rows as they were.
  EXPECT_EQ(view.rows.size(), 3u);
}

TEST_F(OCRWindowControllerTest, SelectAllTicksAllThenUnticksAll) {
  showThreeLines();
  control->rowClicked(0);
  // With only part of the list ticked, checkAllContent ticks every row; once all are ticked, the
  // next call unticks every row.
  control->checkAllContent();
  EXPECT_TRUE(view.selectAll);
  for (const OcrRow& row : view.rows) EXPECT_TRUE(row.checked);
  control->checkAllContent();
  EXPECT_FALSE(view.selectAll);
  for (const OcrRow& row : view.rows) EXPECT_FALSE(row.checked);
}

TEST_F(OCRWindowControllerTest, CopyPutsTheTickedLinesOnThePasteboard) {
  showThreeLines();
  // With nothing ticked there is an alert, the pasteboard is untouched, and no success log appears
  // even after the loop runs.
  control->copyClick();
  EXPECT_EQ(view.alerts, std::vector<std::string>{"选中内容为空"});
  EXPECT_FALSE(pasteboard.text.has_value()) << "left as it was";
  fx.loop.runUntilIdle();
  EXPECT_FALSE(logged(16, "OCR文本复制成功"));

  // Rows are ticked in the order 2 then 0. The copied text follows list order, and each line ends
  // with a newline.
  control->rowClicked(2);
  control->rowClicked(0);
  control->copyClick();
  EXPECT_EQ(pasteboard.text, "a\nc\n") << "list order, not click order";
  EXPECT_EQ(view.alerts.back(), "复制成功");
  fx.loop.runUntilIdle();
  EXPECT_TRUE(logged(16, "OCR文本复制成功"));
}

TEST_F(OCRWindowControllerTest, SaveWritesTheTickedLinesWhereTheUserChose) {
  showThreeLines();
  // Saving with nothing ticked alerts before asking for a path, so no file name is proposed.
  control->saveClick();
  EXPECT_EQ(view.alerts, std::vector<std::string>{"选中内容为空"});
  EXPECT_TRUE(view.proposed.empty()) << "no save panel for nothing";

  control->checkAllContent();
  view.savePath.reset();  // the user cancels
  control->saveClick();
  fx.loop.runUntilIdle();
  EXPECT_TRUE(written.empty());
  // The proposed name begins with TH_ and ends in .txt even when the user then cancels. A
  // cancelled panel writes nothing.
  EXPECT_EQ(view.proposed.substr(0, 3), "TH_");
  EXPECT_EQ(view.proposed.substr(view.proposed.size() - 4), ".txt");

  view.savePath = "/tmp/ocr.txt";
  control->saveClick();
  EXPECT_TRUE(written.empty()) << "written on the writer queue, not in the click";
  fx.loop.runUntilIdle();
  ASSERT_EQ(written.size(), 1u);
  // All three lines, ticked by checkAllContent, go to the chosen path.
  EXPECT_EQ(written[0], std::make_pair(std::string("/tmp/ocr.txt"), std::string("a\nb\nc\n")));
  EXPECT_TRUE(logged(16, "OCR文本保存成功"));

  // A write function that returns false brings the save-failed alert once the writer queue has
  // run.
  writeSucceeds = false;
  control->saveClick();
  fx.loop.runUntilIdle();
  EXPECT_EQ(view.alerts.back(), "保存失败");
}

TEST_F(OCRWindowControllerTest, AWriteThatEndsAfterTheWindowIsGoneTouchesNothing) {
  showThreeLines();
  control->checkAllContent();
  view.savePath = "/tmp/ocr.txt";
  control->saveClick();
  // The controller is destroyed while its write still waits on the writer queue, and running the
  // queue afterwards must not reach the view.
  control.reset();
  fx.loop.runUntilIdle();
  EXPECT_TRUE(view.alerts.empty());
}

TEST_F(OCRWindowControllerTest, TheEngineNoteSaysWhereTheImageGoes) {
  // The default fake recogniser is online, so the note speaks of going online. An offline one
  // makes a second controller say the image is not sent. An empty write function is enough, since
  // that controller never saves.
  EXPECT_NE(view.engineNote.find("在线"), std::string::npos) << view.engineNote;
  ocrtest::FakeRecognizer offline;
  offline.offline = true;
  ocrtest::FakeView otherView;
  OCRWindowController other({fx.loop, *writer, pasteboard, offline, {}}, otherView);
  EXPECT_NE(otherView.engineNote.find("不会发送"), std::string::npos) << otherView.engineNote;
}

TEST_F(OCRWindowControllerTest, DestroyHidesAndDropsWhatIsOnItsWay) {
  control->setData("png");
  const uint64_t tag = control->currentTag();
  // destroy hides the view and drops the pending request. Its answer and a 20000 ms wait then
  // leave no lines, and the state is hidden, not timeout.
  control->destroy();
  EXPECT_FALSE(view.visible);
  engine.answer(tag, linesResult({"x"}));
  fx.loop.advance(20000);
  EXPECT_TRUE(control->lines().empty());
  EXPECT_EQ(control->state(), State::hidden);
}

TEST(OCRWindowLayoutTest, RowHeightsFollowTheTextLength) {
  const std::string thirty(30, 'x');
  // Lengths count UTF-16 code units. Up to 30 units give 40, 31 to 45 give 60 and 46 gives 80,
  // adding 20 for each further 15 units. The 30-character Chinese line gives 40 and the
  // 31-character one 60. 29 letters plus an emoji outside the basic plane make 31 units, hence 60.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 40},
      {"a", 40},
      {thirty, 40},
      {thirty + "x", 60},
      {std::string(45, 'x'), 60},
      {std::string(46, 'x'), 80},
      // Fifteen Chinese characters are fifteen units, however many UTF-8 bytes.
      {"你好世界你好世界你好世界你好世界你好世界你好世界你好世界你好", 40},
      {"你好世界你好世界你好世界你好世界你好世界你好世界你好世界你好世", 60},
      // Above the basic plane a character takes two units.
      {std::string(29, 'x') + "😀", 60},
  };
  for (const auto& [text, height] : cases) {
    EXPECT_EQ(OCRWindowController::rowHeight(text), height) << text;
  }
}

TEST(OCRWindowLayoutTest, TheImageFitsLeftOfThePanel) {
  struct Case {
    OcrSize content;
    OcrSize image;
    OcrFrame frame;
  };
  // Frames are x, y, width, height. Tall case: the height is 560 − 120 = 440, so the image keeps
  // its size and sits at x = (304 − 100)/2 = 102. Wide case: the width is 640 − 336 = 304, which
  // halves the image to 304 × 152 at y = (560 − 152)/2 = 204. Larger window: the height is 600 −
  // 120 = 480 and x = (1000 − 336 − 480)/2 = 92.
  const std::vector<Case> cases = {
      // Tall: fills the height less 120, centred in the free width, 64 from the top.
      {{640, 560}, {100, 440}, {102, 64, 100, 440}},
      // Wide: fills the free width (content less 336), centred vertically, 8 from the left.
      {{640, 560}, {608, 304}, {8, 204, 304, 152}},
      // The window made larger: the same rules on the new size.
      {{1000, 600}, {480, 480}, {92, 64, 480, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OCRWindowController::imageFrame(c.content, c.image), c.frame)
        << c.image.width << "x" << c.image.height;
  }
  // An image of zero size gives the default, empty frame.
  EXPECT_EQ(OCRWindowController::imageFrame({640, 560}, {0, 0}), OcrFrame{});
}

}  // namespace
