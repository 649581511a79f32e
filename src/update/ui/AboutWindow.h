#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QvImageSwitch;

// The about box: the icon, the version, the maker and a notice, and the program's own switches
// (the update check, the start at login). The switches report clicks; the owner decides.
class AboutWindow {
 public:
  struct Switch {
    std::string title;
    std::function<bool()> isOn;
    // Sets the new state; returns the state in force afterwards.
    std::function<bool(bool on)> set;
  };
  AboutWindow(std::function<QWidget*()> mainWindow, const std::string& version,
              std::vector<Switch> switches);
  ~AboutWindow();

  // The user asked for it: brought to the front, centred over the main window.
  void showAboutView();
  QWidget* window() const { return window_; }

 private:
  void refresh();

  std::function<QWidget*()> mainWindow_;
  std::vector<Switch> switches_;
  std::vector<QvImageSwitch*> views_;
  QPointer<QWidget> window_;
};
