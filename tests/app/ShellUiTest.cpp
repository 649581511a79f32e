// The Qt shell offscreen: window sizes, the status menu, tabs driving the controller, the toast
// and log windows, and the artwork looked up by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>

#include "AppFakes.h"
#include "CoreFixture.h"
#include "QtTestApp.h"
#include "TempDir.h"
#include "app/ui/MainWindow.h"
#include "app/ui/PageFrame.h"
#include "app/ui/QtCollaboratorFactory.h"
#include "app/ui/ToastWindow.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "core/ui/Artwork.h"
#include "core/ui/LogWindow.h"

using testsupport::click;

namespace {

// Returns the test-wide QApplication from testsupport::qtApp; every test calls it before building
// any widget, because Qt widgets cannot be created without one.
QApplication& app() {
  return testsupport::qtApp();
}

// The real shell and collaborators around a controller on virtual time.
struct Shell {
  // Members are built in their declaration order, not the order written here: dir exists before
  // config reads its path, and core and view exist before factory and controller use them. The tab
  // callback captures this and reaches controller only when a tab is clicked, after construction
  // ends.
  Shell()
      : config(dir.file("settings.json")),
        view(
            [](PageType type, QWidget* parent) -> PageView* {
              // Each page is a placeholder labelled with its PageType number, so tabs can switch
              // pages without building real page content.
              return new PlaceholderPage(QString::number(static_cast<int>(type)), "", parent);
            },
            {[this](const std::string& t) { controller->ItemClick(t); }, [] {}, [] {}}),
        factory(core.center, [this] { return view.window(); }),
        controller(std::make_unique<AppDelegate>(core.loop, core.center, config, view, factory)) {
    // Launching comes last, once view and factory are complete; afterwards the typing tab is
    // already checked.
    controller->applicationDidFinishLaunching();
  }
  // Keep this field order; moving a field above one it depends on would hand the constructor an
  // unbuilt member.
  testsupport::CoreFixture core;
  testsupport::TempDir dir;
  QvConfig config;
  MainWindow view;
  QtCollaboratorFactory factory;
  std::unique_ptr<AppDelegate> controller;
};

}  // namespace

TEST(ShellUi, MainWindowMenuAndTabs) {
  app();
  Shell shell;
  QWidget* window = shell.view.window();
  EXPECT_EQ(window->minimumSize(), QSize(704, 448));
  EXPECT_EQ(window->size(), QSize(704, 448));
  QMenu* menu = shell.view.statusMenu();
  EXPECT_EQ(menu->title(), "Tessaly");
  ASSERT_EQ(menu->actions().size(), 2);
  // Menu texts are padded with two leading spaces and eighteen trailing ones.
  EXPECT_EQ(menu->actions()[0]->text(), QString("  主页") + QString(18, ' '));
  EXPECT_EQ(menu->actions()[1]->text(), QString("  退出") + QString(18, ' '));
  EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence());

  ASSERT_NE(shell.view.tab(kPageTyping), nullptr);
  EXPECT_TRUE(shell.view.tab(kPageTyping)->isChecked());
  PageView* typing = shell.view.page(kPageTyping);
  ASSERT_NE(typing, nullptr);

  // The click goes from the view's callback into controller->ItemClick; the typing page is removed
  // rather than hidden, as hasPage shows.
  click(shell.view.tab(kPageDevice));
  EXPECT_EQ(shell.controller->itemType(), kPageDevice);
  EXPECT_FALSE(shell.view.hasPage(kPageTyping));
  ASSERT_NE(shell.view.page(kPageDevice), nullptr);
  EXPECT_TRUE(shell.view.tab(kPageDevice)->isChecked());
  EXPECT_FALSE(shell.view.tab(kPageTyping)->isChecked());

  PageView* device = shell.view.page(kPageDevice);
  click(shell.view.tab(kPageDevice));  // same tab: the page is kept, not rebuilt
  EXPECT_EQ(shell.view.page(kPageDevice), device);
}

TEST(ShellUi, ToastWindowGeometry) {
  app();
  Shell shell;
  // Long enough for three lines of 202 px at 14 px.
  QString text;
  // Appends the eight-character phrase until the text measures more than 414 px (2 × 202 + 10) in
  // the toast font, so two lines cannot hold it.
  while (QFontMetricsF(ToastWindow::messageFont()).horizontalAdvance(text) <= 2 * 202 + 10) {
    text += "固件版本更新失败";
  }
  shell.core.center.post("show_toast", text.toStdString());
  // The toast is looked up among top-level widgets by its object name; if several match, the last
  // one is used.
  const QWidgetList toast = QApplication::topLevelWidgets();
  QWidget* window = nullptr;
  for (QWidget* w : toast) {
    if (w->objectName() == "toastWindow") window = w;
  }
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(320, 120));
  auto* field = window->findChild<QLabel*>("toastText");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), text);
  // 72 px is three lines of 24 px each, the one-line height checked below.
  EXPECT_EQ(field->geometry(), QRect(104, 30, 200, 72));  // y = 18 from the bottom
  auto* icon = window->findChild<QLabel*>("toastIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->geometry(), QRect(16, 40, 48, 48));

  // Posting again reuses the same window: only one text label remains, and it shrinks to a single
  // 24 px line.
  shell.core.center.post("show_toast", std::string("短"));  // replaces the earlier view
  EXPECT_EQ(window->findChildren<QLabel*>("toastText").size(), 1);
  EXPECT_EQ(window->findChild<QLabel*>("toastText")->geometry().height(), 24);
}

TEST(ShellUi, LogWindowCollectsBeforeItIsOpened) {
  app();
  Shell shell;
  QvUtils::sendLog(15, QvUtils::getSystemTime(), "当前网络不可用，请检查");
  QvUtils::sendLog(18, QvUtils::getSystemTime(), "第一行\n第二行");
  // Log messages are posted to the virtual-time loop, so they reach the log window only once the
  // loop runs.
  shell.core.loop.runUntilIdle();
  LogWindow* window = shell.factory.logWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  shell.core.center.post("show_logs_view");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(720, 472));  // the minimum wins over the initial 715
  EXPECT_EQ(window->minimumSize(), QSize(720, 472));
  ASSERT_EQ(window->list()->topLevelItemCount(), 2);
  EXPECT_EQ(window->findChild<QLabel*>("logCaption")->text(),
            "Tessaly -- 识别技术由科大讯飞提供支持");
  // Item 1 holds the second message: items follow sending order, and the line break is dropped
  // from the stored text.
  EXPECT_EQ(window->list()->topLevelItem(1)->data(0, Qt::UserRole + 3).toString(), "第一行第二行");
  EXPECT_TRUE(window->list()->topLevelItem(1)->data(0, Qt::UserRole + 2).toString().isEmpty());
}

TEST(ShellUi, EveryImageNameHasArtwork) {
  app();
  QStringList names = {"status_icon", "th_icon",          "input_icon", "control_icon",
                       "tra_icon",    "screen_shot_icon", "nav_icon",   "util_icon",
                       "device_icon", "waring_icon_1"};
  // Adds log_0 through log_17, eighteen names in all.
  for (int t = 0; t <= 17; ++t) names << QStringLiteral("log_%1").arg(t);
  for (const QString& name : names) {
    EXPECT_TRUE(Artwork::exists(name)) << name.toStdString();
    // Each image is drawn at 24 px and scanned until one pixel with nonzero alpha is found; a
    // fully transparent image fails.
    const QImage image = Artwork::pixmap(name, 24).toImage();
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y) {
      for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
    }
    EXPECT_TRUE(drawn) << name.toStdString();
  }
  for (const char* color : {"text_color", "text_Color", "window_color", "title_text_color"}) {
    // Each named color, including both spellings of text_color, must be something other than pure
    // magenta.
    EXPECT_NE(Artwork::color(color), QColor(255, 0, 255)) << color;
  }
}
