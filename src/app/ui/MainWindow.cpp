/*
 * Builds the Qt shell in steps run by the caller. initWindow creates the top-level window with a
 * horizontal layout, initStatusBar the tray icon and its menu, initLeftMenu the tab column, and
 * initRightView the page frame with its first page. The left menu and right view add themselves to
 * the window's layout, so initWindow must come first. Pages come from the PageFactory, are kept by
 * type in pageViews_ and leave through deleteLater. Tabs report clicks by title to
 * actions_.itemClick. Window, menu and tray icon have no Qt parent and are deleted in the
 * destructor.
 */
#include "app/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/ui/Artwork.h"
#include "platform/qt/QtWindowFocus.h"

namespace {

// Each row holds the artwork name, the shown title and the page type.
struct TabEntry {
  const char* image;
  const char* title;
  PageType type;
};

// The array order is the tab order from top to bottom. Only the typing tab starts checked.
const TabEntry kTabs[] = {
    {"input_icon", "打字", kPageTyping},    {"control_icon", "控制", kPageControl},
    {"tra_icon", "翻译", kPageTranslation}, {"screen_shot_icon", "截图", kPageScreenshot},
    {"nav_icon", "Zentik", kPageAI},        {"util_icon", "工具", kPageTools},
    {"device_icon", "设备", kPageDevice},
};

// Status-menu titles: two spaces, the two characters, eighteen spaces.
const char* const kHomeTitle = "  主页                  ";
const char* const kQuitTitle = "  退出                  ";

void setBackground(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
}

}  // namespace

MainWindow::MainWindow(PageFactory pages, Actions actions)
    : pages_(std::move(pages)), actions_(std::move(actions)) {}

MainWindow::~MainWindow() {
  // The tray icon, which shows menu_ as its context menu, is deleted before the menu. A window
  // that was already deleted leaves a null data().
  delete statusBar_;
  delete window_.data();
  delete menu_;
}

void MainWindow::initWindow() {
  window_ = new QWidget(nullptr, Qt::Window);
  window_->setObjectName("mainWindow");
  window_->setWindowTitle("Tessaly");
  window_->setWindowIcon(Artwork::icon("th_icon"));
  // 704×448 is both the minimum and the starting size.
  window_->setMinimumSize(704, 448);
  window_->resize(704, 448);
  setBackground(window_, Artwork::color("window_color"));
  auto* layout = new QHBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void MainWindow::initStatusBar() {
  menu_ = new QMenu("Tessaly");
  menu_->setObjectName("statusMenu");
  QAction* home = menu_->addAction(kHomeTitle);
  QAction* quitAction = menu_->addAction(kQuitTitle);
  // These connections have no context object, so the lambdas stay connected for as long as the
  // action lives.
  QObject::connect(home, &QAction::triggered, [this] { actions_.toQuorvel(); });
  QObject::connect(quitAction, &QAction::triggered, [this] { actions_.exitQuorvel(); });
  statusBar_ = new QSystemTrayIcon(Artwork::icon("status_icon"));
  statusBar_->setToolTip("Tessaly");
  statusBar_->setContextMenu(menu_);
  // A click on the tray icon is the desktop's "reopen": bring the main window back.
  QObject::connect(statusBar_, &QSystemTrayIcon::activated,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     // Only a plain click (Trigger) reopens, and only when a reopen callback is
                     // set. Context-menu and other activations are ignored.
                     if (reason == QSystemTrayIcon::Trigger && actions_.reopen) actions_.reopen();
                   });
  // Without a system tray the icon stays hidden, but the menu is still reachable by right-clicking
  // the main window.
  if (QSystemTrayIcon::isSystemTrayAvailable()) statusBar_->show();
  // The window hook is wired only if initWindow ran before this.
  if (window_) {
    window_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point is mapped from widget to global coordinates so the menu opens under the
    // cursor.
    QObject::connect(window_, &QWidget::customContextMenuRequested, window_,
                     [this](const QPoint& at) { menu_->popup(window_->mapToGlobal(at)); });
  }
}

void MainWindow::initLeftMenu() {
  leftMenu_ = new QWidget(window_);
  leftMenu_->setObjectName("leftMenu");
  leftMenu_->setFixedWidth(88);
  setBackground(leftMenu_, Artwork::color("menu_color"));
  auto* column = new QVBoxLayout(leftMenu_);
  column->setContentsMargins(8, 14, 8, 8);
  column->setSpacing(4);
  auto* brand = new QLabel(leftMenu_);
  brand->setObjectName("brand");
  brand->setPixmap(Artwork::pixmap("th_icon", 36));
  brand->setAlignment(Qt::AlignHCenter);
  column->addWidget(brand);
  column->addSpacing(10);
  for (const TabEntry& entry : kTabs) {
    auto* tab = new QvTab(entry.image, entry.title, entry.type == kPageTyping, leftMenu_);
    tab->setDelegate(this);
    // tabs_ is keyed by page type, which is how setTabChecked and tab() find a tab.
    tabs_[entry.type] = tab;
    column->addWidget(tab, 0, Qt::AlignHCenter);
  }
  column->addStretch();
  // The left menu is added before the right view, which puts it on the left.
  window_->layout()->addWidget(leftMenu_);
}

void MainWindow::initRightView(PageType itemType) {
  rightView_ = new QWidget(window_);
  rightView_->setObjectName("rightView");
  setBackground(rightView_, Artwork::color("page_color"));
  auto* layout = new QVBoxLayout(rightView_);
  layout->setContentsMargins(0, 0, 0, 0);
  window_->layout()->addWidget(rightView_);
  addPage(itemType);
}

void MainWindow::closeMainWindow() {
  if (window_) window_->close();
}

void MainWindow::showMainWindow() {
  if (window_) platform::showWithoutActivating(window_);
}

void MainWindow::bringMainWindowToFront() {
  if (window_) platform::bringToFront(window_);
}

void MainWindow::setTabChecked(PageType itemType, bool checked) {
  if (QvTab* t = tab(itemType)) t->setCheck(checked);
}

void MainWindow::addPage(PageType itemType) {
  // This is a no-op before initRightView or when the page already exists, so repeated adds never
  // stack a second page. The factory may return null for a type it does not build.
  if (!rightView_ || hasPage(itemType)) return;
  PageView* view = pages_(itemType, rightView_);
  if (!view) return;
  // The object name is "page_" plus the type's number, e.g. type 3 gives "page_3".
  view->setObjectName(QStringLiteral("page_%1").arg(static_cast<int>(itemType)));
  rightView_->layout()->addWidget(view);
  pageViews_[itemType] = view;
  view->initView();
  view->show();
}

void MainWindow::removePage(PageType itemType) {
  auto it = pageViews_.find(itemType);
  if (it == pageViews_.end()) return;
  PageView* view = it->second;
  // The entry is erased before cancelView so hasPage reports false during teardown. deleteLater
  // defers deletion to the event loop, so removal can run from within the page's own event
  // handling.
  pageViews_.erase(it);
  view->cancelView();
  rightView_->layout()->removeWidget(view);
  view->hide();
  view->deleteLater();
}

bool MainWindow::hasPage(PageType itemType) const {
  return pageViews_.count(itemType) != 0;
}

PageView* MainWindow::page(PageType itemType) const {
  auto it = pageViews_.find(itemType);
  return it == pageViews_.end() ? nullptr : it->second;
}

QvTab* MainWindow::tab(PageType itemType) const {
  auto it = tabs_.find(itemType);
  return it == tabs_.end() ? nullptr : it->second;
}

void MainWindow::refreshDevices(PageType itemType,
                                const std::vector<std::shared_ptr<QvHidDevice>>& devices) {
  // The refresh calls below do nothing when the page for that type is not present.
  if (PageView* view = page(itemType)) view->refreshData(devices);
}

void MainWindow::refreshA5(PageType itemType, bool hasA5Device) {
  if (PageView* view = page(itemType)) view->refreshA5(hasA5Device);
}

void MainWindow::checkAIDevice(bool hasAIDevice) {
  if (PageView* view = page(kPageAI)) view->checkAIDevice(hasAIDevice);
}

void MainWindow::refreshUpdatePro(const DeviceInfo& progress) {
  if (PageView* view = page(kPageDevice)) view->refreshUpdatePro(progress);
}

void MainWindow::quit(int status) {
  // This ends the application's event loop with the given status.
  QApplication::exit(status);
}

void MainWindow::tabClicked(const QString& title) {
  actions_.itemClick(title.toStdString());
}
