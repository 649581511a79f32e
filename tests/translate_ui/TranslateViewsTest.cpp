// The translation page and the select-text window offscreen: what the controls show for the
// stored settings, clicks that write the store, the list, copy and save through the buttons,
// and that the page fits its area. TESSALY_SCREENSHOTS=<folder> saves pictures of each state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "CoreFixture.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "core/QvConfig.h"
#include "translate/ui/QvTraslationView.h"
#include "translate/ui/SelectTextWindowWidget.h"

using testsupport::click;

namespace {

// A missing child records a non-fatal failure but still returns null, so the caller's next use of
// the pointer ends the test.
template <typename T>
T* find(QWidget* parent, const char* name) {
  T* widget = parent->findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Pictures are taken only when the variable is set. processEvents runs first so pending layout and
// painting are done before grab, and the picture is saved as folder/name.png.
void screenshot(QWidget* widget, const char* name) {
  const char* folder = std::getenv("TESSALY_SCREENSHOTS");
  if (!folder) return;
  QApplication::processEvents();
  widget->grab().save(QString("%1/%2.png").arg(folder, name));
}

class TranslationPageTest : public testing::Test {
 protected:
  // The application is created before any test builds a page, which every widget here needs.
  TranslationPageTest() : config(dir.file("settings.json")) { testsupport::qtApp(); }

  // A page as the main window makes it: 616 × 448, built by initView.
  std::unique_ptr<QvTraslationView> openPage() {
    // The page is resized before initView so it is built at the main window's size. Running the
    // loop afterwards lets work posted during setup finish before the test inspects the page.
    auto page = std::make_unique<QvTraslationView>(config, core.center, core.loop);
    page->resize(616, 448);
    page->initView();
    page->show();
    core.loop.runUntilIdle();
    return page;
  }
  QString text(QWidget* page, const char* name) { return find<QPushButton>(page, name)->text(); }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
};

// Stored type "1" turns the mode switch on, and refreshA5(true) shows that row. The text of every
// label is gathered, and each expected caption must appear among them in any order.
TEST_F(TranslationPageTest, ShowsEveryCaptionAndTheStoredChoices) {
  config.setConfig("type", "1");
  config.setConfig("asrLan_tra", "4");
  config.setConfig("traLan", "2");
  auto page = openPage();
  page->refreshA5(true);
  QStringList captions;
  for (QLabel* l : page->findChildren<QLabel*>()) captions << l->text();
  for (const char* caption :
       {"翻译模式", "语音翻译设置", "长按“翻译键”，进行语音翻译", "划词翻译设置",
        "选中一段文字短按“翻译键”，进行划词翻译", "中英互译", "识别语种", "翻译语种"}) {
    EXPECT_TRUE(captions.contains(caption)) << caption;
  }
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "traOpenSwitch")->isOn());
  EXPECT_EQ(text(page.get(), "dropDownAsr"), "粤语");
  EXPECT_EQ(text(page.get(), "dropDownTra"), "德语");
  EXPECT_EQ(text(page.get(), "dropDownHCAsr"), "自动检测");
  EXPECT_EQ(text(page.get(), "dropDownHCTra"), "英语");
  // Absent "ch_to_en": automatic direction, so the select-text languages cannot be chosen.
  EXPECT_TRUE(find<QvImageSwitch>(page.get(), "punSwitch")->isOn());
  EXPECT_FALSE(find<QPushButton>(page.get(), "dropDownHCAsr")->isEnabled());
  EXPECT_FALSE(find<QPushButton>(page.get(), "dropDownHCTra")->isEnabled());
  screenshot(page.get(), "translation-page");
}

// Turning punSwitch off from its absent default stores "0", which enables the select-text buttons.
// The list then opens 300 ms after a click with 199 rows, and choose(164) both stores the index
// and sets the button text.
TEST_F(TranslationPageTest, SwitchAndListWriteTheStore) {
  auto page = openPage();
  click(find<QvImageSwitch>(page.get(), "punSwitch"));
  EXPECT_EQ(config.getConfig("ch_to_en"), "0");
  auto* hcTra = find<QPushButton>(page.get(), "dropDownHCTra");
  EXPECT_TRUE(hcTra->isEnabled());
  click(hcTra);
  core.loop.advance(300);
  auto* list = find<QvDropdownSelectView>(page.get(), "dropDownView");
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->list()->count(), 199);
  screenshot(page.get(), "translation-page-manual");
  screenshot(list, "translation-page-list");
  list->choose(164);
  EXPECT_EQ(config.getConfig("traLan_hc"), "164");
  EXPECT_EQ(hcTra->text(), "土库曼语");
  core.loop.advance(200);
  EXPECT_FALSE(list->isVisible());

  // A list closed by a click outside it does not swallow the next click on a field.
  click(find<QPushButton>(page.get(), "dropDownAsr"));
  core.loop.advance(300);
  ASSERT_TRUE(list->isVisible());
  // Hiding the list directly closes it without a selection. The next click on the field must open
  // it again after 300 ms rather than being taken as a click that closes an open list.
  list->hide();
  click(find<QPushButton>(page.get(), "dropDownAsr"));
  core.loop.advance(300);
  EXPECT_TRUE(list->isVisible());
  list->choose(4);
  EXPECT_EQ(config.getConfig("asrLan_tra"), "4");
}

// The mode switch's visibility follows refreshA5, and a click stores "1". The layout must fit: the
// minimum height must be at most 448, and every visible child mapped into page coordinates must
// lie inside the page. Top-level windows are skipped because their position is not relative to the
// page.
TEST_F(TranslationPageTest, ModeRowShowsOnlyWithAnA5DeviceAndFitsThePage) {
  auto page = openPage();
  auto* modeSwitch = find<QvImageSwitch>(page.get(), "traOpenSwitch");
  page->refreshA5(false);
  EXPECT_TRUE(modeSwitch->isHidden());
  page->refreshA5(true);
  EXPECT_FALSE(modeSwitch->isHidden());
  click(modeSwitch);
  EXPECT_EQ(config.getConfig("type"), "1");
  EXPECT_TRUE(modeSwitch->isOn());

  EXPECT_LE(page->minimumSizeHint().height(), 448);
  QApplication::processEvents();
  for (QWidget* child : page->findChildren<QWidget*>()) {
    if (!child->isVisible() || child->isWindow()) continue;
    const QRect box(child->mapTo(page.get(), QPoint(0, 0)), child->size());
    EXPECT_TRUE(page->rect().contains(box)) << child->objectName().toStdString();
  }
}

// Holds the last string set. string() stays empty until the first copy.
struct MemoryPasteboard : platform::Pasteboard {
  void setString(const std::string& utf8) override { text = utf8; }
  std::optional<std::string> string() const override { return text; }
  std::optional<std::string> text;
};

class SelectTextWindowViewTest : public testing::Test {
 protected:
  // writer is a serial queue from the loop's factory and is handed to the control together with
  // the window. setControl links the window back, so button clicks reach the control.
  SelectTextWindowViewTest()
      : writer(core.loop.queueFactory().makeSerialQueue("writer")),
        control(core.loop, *writer, pasteboard, window) {
    window.setControl(&control);
  }
  QString shown() { return find<QTextEdit>(&window, "contentView")->toPlainText(); }

  // First: the window below needs the application (each case may run in a process of its own).
  QApplication& app = testsupport::qtApp();
  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  std::shared_ptr<platform::Loop> writer;
  MemoryPasteboard pasteboard;
  SelectTextWindowWidget window;
  SelectTextWindowControl control;
};

// The progress state shows a 480×320 window that neither activates nor takes focus. Copy places
// the shown text, which is showResult's first argument and not its second, on the pasteboard and
// shows a notice.
TEST_F(SelectTextWindowViewTest, StatesCopyAndSaveThroughTheButtons) {
  control.showProgress();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.size(), QSize(480, 320));
  EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(window.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_EQ(shown(), "正在翻译，请稍后...");
  screenshot(&window, "select-text-progress");

  control.showError(SelectTextWindowControl::kTimeout);
  EXPECT_EQ(shown(), "翻译超时");
  screenshot(&window, "select-text-error");

  control.showResult("The weather is fine today, let us walk in the park.", "今天天气很好");
  EXPECT_EQ(shown(), "The weather is fine today, let us walk in the park.");
  click(find<QToolButton>(&window, "copyButton"));
  EXPECT_EQ(pasteboard.text, "The weather is fine today, let us walk in the park.");
  EXPECT_TRUE(window.notice()->isVisible());
  EXPECT_EQ(window.notice()->text(), "复制成功");
  screenshot(&window, "select-text-result-copied");

  const std::string path = dir.file("saved.txt");
  std::string proposed;
  // The lambda replaces the file dialog: it records the suggested name and answers with a
  // temporary path. The loop is then run until idle before reading, since the save completes
  // through queued work; the file must hold the text with no trailing newline.
  window.setAskPath([&](QWidget*, const std::string& name) -> std::optional<std::string> {
    proposed = name;
    return path;
  });
  click(find<QToolButton>(&window, "saveButton"));
  core.loop.runUntilIdle();
  std::ifstream in(path);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), "The weather is fine today, let us walk in the park.");
  EXPECT_FALSE(proposed.empty());

  // A folder that is a file: the failure shows in the window.
  std::ofstream(dir.file("plain")) << "x";
  window.setAskPath([&](QWidget*, const std::string&) -> std::optional<std::string> {
    return dir.file("plain/saved.txt");
  });
  click(find<QToolButton>(&window, "saveButton"));
  core.loop.runUntilIdle();
  EXPECT_TRUE(window.notice()->text().startsWith("保存失败："));
  screenshot(&window, "select-text-save-failed");

  // Close both hides the window and returns the control to its Hidden state.
  click(find<QToolButton>(&window, "closeButton"));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(control.state(), SelectTextWindowControl::State::Hidden);
}

}  // namespace
