/*
 * Checks that a PocketSphinx model's folder holds its files, each an existing, non-empty regular
 * file, and returns the first problem found as a sentence.
 */
#include "speech/offline/OfflineModel.h"

#include <filesystem>

namespace {

std::optional<std::string> notAFile(const std::string& path) {
  std::error_code ec;
  // status() with an error code does not throw and follows symlinks. A size that cannot be read is
  // reported as empty.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return path + " is missing";
  if (!std::filesystem::is_regular_file(status)) return path + " is not a file";
  if (std::filesystem::file_size(path, ec) == 0 || ec) return path + " is empty";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OfflineModel::missingPart() const {
  std::error_code ec;
  if (!std::filesystem::is_directory(acousticModel, ec)) {
    return acousticModel + " is not a model folder";
  }
  for (const char* name : {"mdef", "means", "variances", "transition_matrices", "feat.params"}) {
    if (auto problem = notAFile(acousticModel + "/" + name)) return problem;
  }
  // The mixture weights come in one of two forms.
  if (notAFile(acousticModel + "/sendump") && notAFile(acousticModel + "/mixture_weights")) {
    return acousticModel + " has no mixture weights (sendump)";
  }
  if (auto problem = notAFile(languageModel)) return problem;
  return notAFile(dictionary);
}
