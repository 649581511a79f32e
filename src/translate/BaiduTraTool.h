#pragma once

#include "translate/Translator.h"

// Translation straight through the general translation API with the user's own account
// (credentials "app_id" and "secret_key" of its services-file entry). Each request is signed
// with MD5(appid + text + salt + secret) and a fresh random salt.
class BaiduTraTool final : public Translator {
 public:
  explicit BaiduTraTool(Services services) : Translator(std::move(services)) {}

  // An empty text is answered at once (after the call returns) with an empty translation.
  void trans(const std::string& text, int32_t type, bool last, const std::string& from,
             const std::string& to) override;

  static constexpr const char* kPath = "/api/trans/vip/translate";

 private:
  std::string salt() const;
};
