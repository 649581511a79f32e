/*
 * Declares the Qt ShellView. Callers drive its init steps and page calls, and it reports tab
 * clicks through the private QvTab::Delegate hook and menu actions through the Actions callbacks.
 */
#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <array>
#include <functional>
#include <map>

#include "app/ShellView.h"
#include "app/ui/QvTab.h"
#include "core/ui/PageView.h"

// The Qt shell: the main window with its left menu and page frame, and the status-bar (tray)
// menu. It draws and forwards clicks; the controller decides.
class MainWindow final : public ShellView, private QvTab::Delegate {
 public:
  // itemClick receives the tab's title. reopen may be empty and is checked before each use, while
  // the other callbacks are called unchecked.
  struct Actions {
    std::function<void(const std::string& title)> itemClick;
    std::function<void()> toQuorvel;
    std::function<void()> exitQuorvel;
    std::function<void()> reopen;
  };
  using PageFactory = std::function<PageView*(int itemType, QWidget* parent)>;

  MainWindow(PageFactory pages, Actions actions);
  ~MainWindow() override;

  void initWindow() override;
  void initStatusBar() override;
  void initLeftMenu() override;
  void initRightView(int itemType) override;

  bool hasMainWindow() const override { return window_ != nullptr; }
  void closeMainWindow() override;
  void showMainWindow() override;
  void bringMainWindowToFront() override;

  void setTabChecked(int itemType, bool checked) override;
  void addPage(int itemType) override;
  void removePage(int itemType) override;
  bool hasPage(int itemType) const override;

  void refreshDevices(int itemType,
                      const std::vector<std::shared_ptr<QvHidDevice>>& devices) override;
  void refreshA5(int itemType, bool hasA5Device) override;
  void checkAIDevice(bool hasAIDevice) override;
  void refreshUpdatePro(const DeviceInfo& progress) override;
  void quit(int status) override;

  QWidget* window() const { return window_; }
  QMenu* statusMenu() const { return menu_; }
  PageView* page(int itemType) const;
  QvTab* tab(int itemType) const;

 private:
  void tabClicked(const QString& title) override;

  PageFactory pages_;
  Actions actions_;
  // The QPointer becomes null if the window is deleted, so hasMainWindow and the show and close
  // methods check it.
  QPointer<QWidget> window_;
  QWidget* leftMenu_ = nullptr;
  QWidget* rightView_ = nullptr;
  QMenu* menu_ = nullptr;
  QSystemTrayIcon* statusBar_ = nullptr;
  // Both maps are keyed by page type. The raw pointers are owned by their Qt parents, not by these
  // maps.
  std::map<int, QvTab*> tabs_;
  std::map<int, PageView*> pageViews_;
};
