#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/DeviceInfo.h"

class QvHidDevice;

// The page types of the left menu.
enum PageType : int {
  kPageTyping = 0,
  kPageControl = 1,
  kPageTranslation = 2,
  kPageScreenshot = 3,
  kPageAI = 4,
  kPageTools = 5,
  kPageDevice = 7,
};

// The main window, its status menu, left menu and page frame, as the controller drives them.
class ShellView {
 public:
  virtual ~ShellView() = default;

  virtual void initWindow() = 0;
  virtual void initStatusBar() = 0;
  virtual void initLeftMenu() = 0;
  // Shows the page frame with the page of the given type.
  virtual void initRightView(int itemType) = 0;

  virtual bool hasMainWindow() const = 0;
  virtual void closeMainWindow() = 0;
  // Start-up: the window shows, but the application the user is typing into keeps the focus.
  virtual void showMainWindow() = 0;
  // Only for the user's own request (tray menu, a second start, --show): front and focused.
  virtual void bringMainWindowToFront() = 0;

  virtual void setTabChecked(int itemType, bool checked) = 0;
  // Creates the page, pins it in the frame and calls its initView.
  virtual void addPage(int itemType) = 0;
  // Calls the page's cancelView where it has one, removes and drops it.
  virtual void removePage(int itemType) = 0;
  virtual bool hasPage(int itemType) const = 0;

  virtual void refreshDevices(int itemType,
                              const std::vector<std::shared_ptr<QvHidDevice>>& devices) = 0;
  virtual void refreshA5(int itemType, bool hasA5Device) = 0;
  virtual void checkAIDevice(bool hasAIDevice) = 0;
  virtual void refreshUpdatePro(const DeviceInfo& progress) = 0;

  // Ends the process with the given status (after the controller's shut-down steps).
  virtual void quit(int status) = 0;
};
