#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

// The user tab: in the main window's top-right corner, as the left menu has no room left. Signed
// out it reads "用户登录" and opens the login window; signed in it shows the user's name (or
// "Quorvel用户") with a "退出" control for log-out.
class QvUserTab final : public QWidget {
 public:
  struct Delegate {
    std::function<void()> userClick;
    std::function<void()> userLogout;
  };
  QvUserTab(Delegate delegate, QWidget* mainWindow);

  // type 0: signed out.
  void setUserName(const std::string& name, int type);
  // Keeps the tab in the corner of its window.
  void place();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Delegate delegate_;
  QLabel* icon_ = nullptr;
  QLabel* name_ = nullptr;
  QPushButton* logout_ = nullptr;
  bool signedIn_ = false;
};

// "确定退出登录？" with 取消 and 确定.
class QvUserExitLoginWindow final {
 public:
  QvUserExitLoginWindow(std::function<void()> confirm, std::function<void()> cancel);
  ~QvUserExitLoginWindow();
  void show();
  QWidget* window() const { return window_; }

 private:
  QWidget* window_;
};
