#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "account/LoginView.h"

class QvUserLoginWindowController;

// The login window: QR view, no-network view, binding form, success and failure views, laid
// out at fixed places in a 400 x 480 window. Clicks and typing go to the controller; the window
// only draws what it is told.
class QvUserLoginWindow final : public LoginView {
 public:
  explicit QvUserLoginWindow(QvUserLoginWindowController& controller);
  ~QvUserLoginWindow() override;

  // The user asked for it: shown centred on the screen, activated, the flow started.
  void open();
  // What "《Quorvel服务条款》" does: open the terms page.
  void setTermsLink(std::function<void()> openTerms) { openTerms_ = std::move(openTerms); }
  QWidget* window() const { return window_; }

  void resetViews() override;
  void showNoNetwork() override;
  void showQrCode(const std::vector<uint8_t>& image) override;
  void showQrFailure(const std::string& icon, const std::string& text) override;
  void showBindForm(bool emailMode) override;
  void showSuccess(const std::string& text) override;
  void showBindFailure() override;
  void setFieldError(Field field, const std::string& text) override;
  void setCodeButtons(const std::string& title, bool enabled) override;
  void setTermsTicked(bool ticked) override;
  void showTermsHint(bool shown) override;
  BindInput bindInput() const override;

 private:
  void build();
  void buildQr();
  void buildForm();
  void buildResults();
  QLabel* label(const QString& text, int pixels, const char* colour, QRect at);
  QPushButton* button(const QString& text, bool primary, QRect at);
  QLineEdit* edit(const QString& placeholder, QRect at);

  QvUserLoginWindowController& controller_;
  QPointer<QWidget> window_;
  QLabel* title_ = nullptr;
  QLabel* qr_ = nullptr;
  QLabel* qrCaption_ = nullptr;
  QLabel* overlayIcon_ = nullptr;
  QLabel* overlayText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QLabel* noNetIcon_ = nullptr;
  QLabel* noNetText_ = nullptr;
  QWidget* form_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLabel* phoneError_ = nullptr;
  QLabel* emailError_ = nullptr;
  QLabel* codeError_ = nullptr;
  QPushButton* getCode_ = nullptr;
  QPushButton* switchMode_ = nullptr;
  QCheckBox* terms_ = nullptr;
  QPushButton* termsLink_ = nullptr;
  std::function<void()> openTerms_;
  QLabel* hint_ = nullptr;
  QPushButton* bind_ = nullptr;
  QLabel* resultIcon_ = nullptr;
  QLabel* resultText_ = nullptr;
  QPushButton* resultButton_ = nullptr;
  bool emailMode_ = false;
};
