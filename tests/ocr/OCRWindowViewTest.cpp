// The OCR window's Qt view offscreen, driven by its real controller: what each state shows,
// clicks on rows and the select-all box, copy and save through the buttons and the keys.
// TESSALY_SCREENSHOTS=<folder> saves pictures of the states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <cstdlib>
#include <fstream>

#include "CoreFixture.h"
#include "OcrFakes.h"
#include "QtTestApp.h"
#include "ocr/ui/OCRWindow.h"

namespace {

using ocrtest::linesResult;

// Does nothing unless TESSALY_SCREENSHOTS names a folder. Pending events are processed first so
// the grab shows the latest layout; whether the save worked is not checked.
void screenshot(QWidget* widget, const char* name) {
  const char* folder = std::getenv("TESSALY_SCREENSHOTS");
  if (!folder) return;
  QApplication::processEvents();
  widget->grab().save(QString("%1/%2.png").arg(folder, name));
}

// Draws black centred text on a white RGB32 image and encodes it as PNG in memory. It returns the
// encoded bytes as a string for setData.
std::string pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, "Hello OCR 你好世界\n4096 2718");
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

class OCRWindowViewTest : public ::testing::Test {
 protected:
  // qtApp comes first so an application exists before any widget is built. The controller then
  // drives the window as its view, and setControl lets the window send clicks back. Writes go into
  // the written map keyed by path and always report success.
  OCRWindowViewTest() {
    testsupport::qtApp();
    window = std::make_unique<OCRWindow>();
    control = std::make_unique<OCRWindowController>(
        OCRWindowController::Services{fx.loop, *writer, pasteboard, engine,
                                      [this](const std::string& path, const std::string& text) {
                                        written[path] = text;
                                        return true;
                                      }},
        *window);
    window->setControl(control.get());
  }
  // Members are destroyed in reverse order, so control goes before window. Clearing the link first
  // leaves the window no pointer to a controller destroyed before it.
  ~OCRWindowViewTest() override { window->setControl(nullptr); }

  // Finds a tool button by object name, or null if the window has none.
  QToolButton* button(const char* name) { return window->findChild<QToolButton*>(name); }
  QString rowText(int row) { return window->list()->item(row)->text(); }
  // The window's shortcut for the key (real key presses are sent in the end-to-end test).
  void key(QKeySequence::StandardKey standard) {
    // Activates the first shortcut bound to the standard key and fails the test if none is bound.
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
      if (shortcut->key() == QKeySequence(standard)) {
        emit shortcut->activated();
        return;
      }
    }
    ADD_FAILURE() << "no shortcut for " << QKeySequence(standard).toString().toStdString();
  }
  void showLines() {
    // Three lines, the third long enough to need a taller row.
    control->setData(pngOf(360, 120));
    engine.answer(
        control->currentTag(),
        linesResult({"Hello OCR 你好世界", "4096 2718 31415",
                     "一行很长的文字，超过三十个字符的时候，列表的行会变高，以便完整地显示"
                     "出来。"}));
  }

  testsupport::CoreFixture fx;
  std::shared_ptr<platform::Loop> writer = fx.loop.queueFactory().makeSerialQueue("writer");
  ocrtest::FakePasteboard pasteboard;
  ocrtest::FakeRecognizer engine;
  std::map<std::string, std::string> written;
  std::unique_ptr<OCRWindow> window;
  std::unique_ptr<OCRWindowController> control;
};

TEST_F(OCRWindowViewTest, WaitingThenTheLinesWithTheirHeights) {
  // The first image shows the window at 640 × 560 with the waiting hint and no list.
  control->setData(pngOf(360, 120));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(640, 560));
  EXPECT_TRUE(window->hint()->isVisible());
  EXPECT_FALSE(window->list()->isVisible());
  EXPECT_EQ(window->hint()->text().toStdString(), OCRWindowController::kWaiting);
  screenshot(window.get(), "ocr_waiting");

  engine.answer(control->currentTag(), linesResult({"Hello OCR 你好世界", "4096 2718 31415"}));
  EXPECT_FALSE(window->hint()->isVisible());
  ASSERT_TRUE(window->list()->isVisible());
  ASSERT_EQ(window->list()->count(), 2);
  EXPECT_EQ(rowText(0), QString::fromUtf8("1.  Hello OCR 你好世界"));
  EXPECT_EQ(rowText(1), "2.  4096 2718 31415");
  // Each item's size hint is its row height plus 10; a short line has a row height of 40.
  EXPECT_EQ(window->list()->item(0)->sizeHint().height(), 40 + 10);
  // The image sits left of the panel, inside the window.
  const QLabel* image = window->findChild<QLabel*>("imageView");
  ASSERT_NE(image, nullptr);
  // The image's right edge stays within 640 − 328 pixels, left of the panel, and it is scaled to
  // more than 100 wide.
  EXPECT_LE(image->geometry().right(), 640 - 328);
  EXPECT_GT(image->geometry().width(), 100);
}

TEST_F(OCRWindowViewTest, RowClicksAndTheSelectAllBox) {
  showLines();
  ASSERT_EQ(window->list()->count(), 3);
  // The long third line gets the 60 row height.
  EXPECT_EQ(window->list()->item(2)->sizeHint().height(), 60 + 10);
  QListWidget* list = window->list();
  // Emitting itemClicked takes the same path as a click on the row, and select-all turns on only
  // once all three rows are ticked.
  emit list->itemClicked(list->item(0));
  EXPECT_TRUE(control->lines()[0].isCheck);
  EXPECT_FALSE(window->selectAll()->isChecked());
  emit list->itemClicked(list->item(1));
  emit list->itemClicked(list->item(2));
  EXPECT_TRUE(window->selectAll()->isChecked());
  screenshot(window.get(), "ocr_all_ticked");

  // Clicking the box with every row ticked unticks them all, and the second click ticks them all
  // again.
  testsupport::click(window->selectAll());
  EXPECT_FALSE(window->selectAll()->isChecked());
  for (const auto& line : control->lines()) EXPECT_FALSE(line.isCheck);
  testsupport::click(window->selectAll());
  EXPECT_TRUE(window->selectAll()->isChecked());
  for (const auto& line : control->lines()) EXPECT_TRUE(line.isCheck);
}

TEST_F(OCRWindowViewTest, CopyAndSaveThroughButtonsAndKeys) {
  showLines();
  testsupport::click(button("copyButton"));
  EXPECT_EQ(window->alert()->text(), QString::fromUtf8("选中内容为空"));
  EXPECT_FALSE(pasteboard.text.has_value());

  // SelectAll then Copy go through the shortcuts. rfind at position 0 checks that the pasteboard
  // text starts with the first lines, each ended by a newline.
  key(QKeySequence::SelectAll);
  key(QKeySequence::Copy);
  ASSERT_TRUE(pasteboard.text.has_value());
  EXPECT_EQ(pasteboard.text->rfind("Hello OCR 你好世界\n4096 2718 31415\n一行很长", 0), 0u)
      << *pasteboard.text;
  EXPECT_EQ(window->alert()->text(), QString::fromUtf8("复制成功"));
  screenshot(window.get(), "ocr_copied");

  std::string proposed;
  // Replaces the save panel: it records the proposed name and answers with a fixed path. The
  // written text must equal what was copied, since the same rows are ticked.
  window->setAskPath([&proposed](QWidget*, const std::string& name) {
    proposed = name;
    return std::optional<std::string>("/tmp/chosen.txt");
  });
  key(QKeySequence::Save);
  // The write runs on the writer queue, so the loop must run before written is checked.
  fx.loop.runUntilIdle();
  EXPECT_EQ(proposed.substr(0, 3), "TH_");
  ASSERT_EQ(written.count("/tmp/chosen.txt"), 1u);
  EXPECT_EQ(written["/tmp/chosen.txt"], *pasteboard.text);
}

TEST_F(OCRWindowViewTest, TheTimeOutInRedAndClosingOnlyHides) {
  control->setData(pngOf(1200, 300));
  // After the 10000 ms time-out the hint's style sheet carries the red colour.
  fx.loop.advance(10000);
  EXPECT_EQ(window->hint()->text().toStdString(), OCRWindowController::kTimeout);
  EXPECT_NE(window->hint()->styleSheet().indexOf("#e53935"), -1) << "red";
  screenshot(window.get(), "ocr_timeout");
  // Closing only hides the window, and the next setData shows the same window again.
  window->close();
  EXPECT_FALSE(window->isVisible());
  control->setData(pngOf(100, 100));
  EXPECT_TRUE(window->isVisible()) << "the same window, reused";
}

TEST_F(OCRWindowViewTest, AnImageThatIsNotOneStillWaitsForItsAnswer) {
  // Bytes that are not an image still leave the window shown and the controller waiting for an
  // answer.
  control->setData("not a png");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(control->state(), OCRWindowController::State::waiting);
}

}  // namespace
