// The typing page's line that names the dictation engine in use, offscreen: what it says, and
// that the page still fits its area with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "CoreFixture.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "core/QvConfig.h"
#include "session/ui/QvInputView.h"
#include "speech/offline/DictationEngineChoice.h"

namespace {

class DictationEngineRowTest : public testing::Test {
 protected:
  DictationEngineRowTest() { testsupport::qtApp(); }

  std::unique_ptr<QvInputView> openPage(const std::string& engine) {
    auto page = std::make_unique<QvInputView>(config, core.center, nullptr, engine);
    page->resize(616, 448);  // as the main window makes it
    page->initView();
    page->show();
    QApplication::processEvents();
    return page;
  }

  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config{dir.file("settings.json")};
};

TEST_F(DictationEngineRowTest, NamesTheEngineBesideTheTitleAndFits) {
  for (DictationEngine engine : {DictationEngine::offline, DictationEngine::cloud}) {
    const std::string name = DictationEngineChoice::describe(engine);
    auto page = openPage(name);
    auto* row = page->findChild<QLabel*>("asrEngine");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->text().toStdString().find(name), std::string::npos) << row->text().toStdString();
    EXPECT_TRUE(row->isVisible());
    EXPECT_LE(page->minimumSizeHint().height(), 448);
    const QRect area = page->rect();
    for (QWidget* child : page->findChildren<QWidget*>()) {
      if (!child->isVisible() || child->isWindow()) continue;
      const QRect box(child->mapTo(page.get(), QPoint(0, 0)), child->size());
      EXPECT_TRUE(area.contains(box))
          << child->objectName().toStdString() << " at " << box.y() << " height " << box.height();
    }
  }
  EXPECT_NE(DictationEngineChoice::describe(DictationEngine::offline),
            DictationEngineChoice::describe(DictationEngine::cloud));
  // Without a name there is no row.
  EXPECT_EQ(openPage("")->findChild<QLabel*>("asrEngine"), nullptr);
}

}  // namespace
