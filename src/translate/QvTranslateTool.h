#pragma once

#include "translate/Translator.h"

// Translation through the maker's relay: the request is signed with the program's identity
// (getAPPID scrambled with the relay's signing key), the relay picks the engine.
class QvTranslateTool final : public Translator {
 public:
  explicit QvTranslateTool(Services services) : Translator(std::move(services)) {}

  // An empty text sends nothing and answers nothing.
  void trans(const std::string& text, int32_t type, bool last, const std::string& from,
             const std::string& to) override;

  static constexpr const char* kPath = "/baidu/translateText";
  static constexpr const char* kDefaultSignKey = "tdxquwd_xvdx_1587_3_55_94_68";
};
