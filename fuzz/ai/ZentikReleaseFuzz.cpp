// Any answer of the software site as the AI application's version file: the reader never crashes,
// and whatever it accepts is safe to put into a URL and a path — a dotted version, a base name of
// safe characters, 64 hex digits and a size within bounds. The link's scrambling of the same
// bytes is undone by itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ai/ZentikMessage.h"
#include "ai/ZentikRelease.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto release = ZentikRelease::parse(text)) {
    if (!ZentikRelease::isDottedVersion(release->version)) std::abort();
    if (ZentikRelease::safeFileName(release->fileName) != release->fileName) std::abort();
    if (release->fileName.find('/') != std::string::npos) std::abort();
    if (release->sha256.size() != 64) std::abort();
    if (release->size == 0 || release->size > ZentikRelease::kMaxSize) std::abort();
  }
  if (aiencode(aiencode(text, ZentikMessage::kLinkKey), ZentikMessage::kLinkKey) != text) {
    std::abort();
  }
  return 0;
}
