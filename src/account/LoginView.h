#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The login window as its controller drives it: the QR view (image, or a failure overlay with
// "刷新重试"), the binding form (phone, or phone and e-mail, with a verification code and the
// service terms), the success and failure views and the no-network view.
class LoginView {
 public:
  enum class Field { phone, email, code };
  struct BindInput {
    std::string phone;
    std::string email;
    std::string code;
  };

  virtual ~LoginView() = default;
  // Every view hidden, the form back in phone mode with empty fields and the terms unticked.
  virtual void resetViews() = 0;
  virtual void showNoNetwork() = 0;
  // The QR view with the image (PNG or another format the image decoder reads).
  virtual void showQrCode(const std::vector<uint8_t>& image) = 0;
  // The QR view with its failure overlay: the icon, the text and the retry action.
  virtual void showQrFailure(const std::string& icon, const std::string& text) = 0;
  virtual void showBindForm(bool emailMode) = 0;
  virtual void showSuccess(const std::string& text) = 0;
  virtual void showBindFailure() = 0;
  // Empty text hides the field's error line.
  virtual void setFieldError(Field field, const std::string& text) = 0;
  // The code buttons' title ("获取验证码" or the countdown); disabled while counting down.
  virtual void setCodeButtons(const std::string& title, bool enabled) = 0;
  virtual void setTermsTicked(bool ticked) = 0;
  virtual void showTermsHint(bool shown) = 0;
  virtual BindInput bindInput() const = 0;
};
