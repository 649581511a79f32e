/*
 * Parses dpkg's md5sums text into entries relative to a model folder. It then checks each listed
 * file's size and MD5 digest against its entry, stopping at the first file that fails. Lines it
 * cannot use are skipped, and failures are returned as text rather than thrown.
 */
#include "speech/offline/ModelChecksums.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/MD5Util.h"

namespace {

bool isDigest(const std::string& text) {
  // Only exactly 32 lower-case hex digits pass, so a line whose digest is in upper case is
  // skipped.
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::vector<ModelChecksums::Entry> ModelChecksums::parse(const std::string& list,
                                                         const std::string& prefix) {
  std::vector<Entry> entries;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    // "<md5>  <path>", the path relative to the root.
    const auto gap = line.find("  ");
    if (gap == std::string::npos) continue;
    const std::string md5 = line.substr(0, gap);
    const std::string path = line.substr(gap + 2);
    // With the Debian prefix, the path usr/share/pocketsphinx/model/en-us/mdef gives relative
    // mdef, while lines for other folders drop out.
    if (!isDigest(md5) || path.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string relative = path.substr(prefix.size());
    // A path containing ".." anywhere is dropped, so no entry can point outside the folder; a line
    // naming the prefix alone gives an empty path and is dropped too.
    if (relative.empty() || relative.find("..") != std::string::npos) continue;
    entries.push_back({relative, md5});
  }
  return entries;
}

std::optional<std::string> ModelChecksums::verify(const std::string& folder,
                                                  const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    const std::string path = folder + "/" + entry.relative;
    std::error_code ec;
    // The size is taken first, so an over-size file is rejected without being read.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return path + " is missing";
    if (size > kMaxFileBytes) return path + " is not the file its package installed";
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrinks between the size check and the read shows up here as a short read.
    if (!in || static_cast<std::size_t>(in.gcount()) != bytes.size())
      return path + " cannot be read";
    if (MD5Util::md5(bytes) != entry.md5) return path + " is not the file its package installed";
  }
  return std::nullopt;
}
