/*
 * Builds the tools page from a fixed table: one styled button per entry, all in a single row of a
 * grid, each passing its entry's tag to the menu when clicked.
 */
#include "app/ui/QvUtilsView.h"

#include <QGridLayout>
#include <QPushButton>

#include "core/ui/Artwork.h"

namespace {

// One button's title, caption, artwork name and the ToolsMenu tag it passes on.
struct Item {
  const char* title;
  const char* caption;
  const char* image;
  int tag;
};

}  // namespace

QvUtilsView::QvUtilsView(ToolsMenu& menu, QWidget* parent)
    : PageFrame("工具", "查看日志、管理权限或联系我们", parent) {
  setObjectName("utilsPage");
  static const Item items[] = {
      {"日志", "设备与功能的运行记录", "log_1", ToolsMenu::kLogs},
      {"权限管理", "辅助功能、输入监控与屏幕录制", "util_icon", ToolsMenu::kPermissions},
      {"联系我们", "访问官方网站", "nav_icon", ToolsMenu::kContact},
  };
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  int column = 0;
  for (const Item& item : items) {
    auto* button = new QPushButton(this);
    // The tag makes each button's object name distinct.
    button->setObjectName(QStringLiteral("utilTab_%1").arg(item.tag));
    // A push button has one label, so title and caption share it on two lines.
    button->setText(QStringLiteral("%1\n%2").arg(item.title, item.caption));
    button->setIcon(Artwork::icon(item.image));
    button->setIconSize({28, 28});
    button->setMinimumSize(150, 92);
    button->setCursor(Qt::PointingHandCursor);
    // The colours are read once into the style sheet string, so a later artwork change does not
    // restyle these buttons.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px;"
                       " text-align: left; padding: 12px; color: %3; }"
                       "QPushButton:hover { border-color: %4; }")
            .arg(Artwork::color("window_color").name(), Artwork::color("line_color").name(),
                 Artwork::color("text_color").name(), Artwork::color("accent_color").name()));
    const int tag = item.tag;
    // The menu is captured by reference and must outlive the page; the tag is copied so each
    // lambda keeps its own.
    connect(button, &QPushButton::clicked, this, [&menu, tag] { menu.itemClicked(tag); });
    grid->addWidget(button, 0, column++);
  }
  content()->addLayout(grid);
}
