#pragma once

#include <optional>
#include <string>
#include <vector>

// A package's record of the digests of the files it installed (dpkg's md5sums list), held
// against a model folder. PocketSphinx reads some damaged files without noticing and may crash
// on them at any later moment, in this process; a file that differs from what the package
// installed is found here for certain, before PocketSphinx sees it.
class ModelChecksums {
 public:
  static constexpr const char* kDebianList = "/var/lib/dpkg/info/pocketsphinx-en-us.md5sums";
  // Where OfflineModel::kDebianFolder appears in that list.
  static constexpr const char* kDebianPrefix = "usr/share/pocketsphinx/model/en-us/";
  // Larger files are not read whole: no model file of the package comes near it.
  static constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

  struct Entry {
    std::string relative;  // below the model folder
    std::string md5;       // 32 lower-case hex digits
    bool operator==(const Entry&) const = default;
  };

  // The entries of `list` below `prefix`; lines of another form are skipped.
  static std::vector<Entry> parse(const std::string& list, const std::string& prefix);
  // None when every entry's file in `folder` has its digest; otherwise the first file that does
  // not.
  static std::optional<std::string> verify(const std::string& folder,
                                           const std::vector<Entry>& entries);
};
