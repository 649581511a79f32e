#pragma once

#include <optional>
#include <string>

// The files of an English PocketSphinx model.
struct OfflineModel {
  // Where Debian's pocketsphinx-en-us puts it.
  static constexpr const char* kDebianFolder = "/usr/share/pocketsphinx/model/en-us";

  std::string folder;         // the one holding the three below
  std::string acousticModel;  // a folder
  std::string languageModel;
  std::string dictionary;

  // The layout of pocketsphinx-en-us: en-us/, en-us.lm.bin, cmudict-en-us.dict.
  static OfflineModel inFolder(const std::string& folder) {
    return {folder, folder + "/en-us", folder + "/en-us.lm.bin", folder + "/cmudict-en-us.dict"};
  }
  // What is plainly missing: a file absent, empty or not a regular file; none when every file
  // is in place. It says nothing about the files' contents.
  std::optional<std::string> missingPart() const;
};
