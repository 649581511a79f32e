#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "speech/offline/OfflineModel.h"

// Runs the model-check program on a model and waits for its verdict. PocketSphinx ends the
// process or crashes on some damaged model files; reading the model in a child first keeps the
// program alive and gives the reason. Blocks: call it on a background queue.
class ModelCheckProcess {
 public:
  static constexpr int kTimeoutMs = 120000;

  // None when the model loads and decodes; otherwise what went wrong, in one line.
  static std::optional<std::string> run(const std::string& checker, const OfflineModel& model,
                                        int timeoutMs = kTimeoutMs);
  // The checker beside the running program, else where an installation puts it relative to the
  // program (<prefix>/bin and <prefix>/libexec/tessaly), else, for a program inside this build
  // tree only, the one built with it, else the configured installation's; empty when there is
  // none.
  static std::string findChecker();
  static std::string findChecker(const std::filesystem::path& program);
};
