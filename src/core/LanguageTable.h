#pragma once

#include <string>
#include <vector>

namespace core {

struct LanguageRow {
  std::string code;
  std::string name;
};

// The 199 translation targets in display order.
const std::vector<LanguageRow>& translationTargets();

}  // namespace core
