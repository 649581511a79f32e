#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "update/VersionNumber.h"

// What the software site's "/latest.json" announces: the newest version and the size and
// SHA-256 of its package, so a download is accepted only when it is exactly that file.
//   {"version": "2.10.0", "size": 8123456, "sha256": "<64 hex digits>"}
struct UpdateOffer {
  // The largest package the program accepts; a bigger announcement is refused.
  static constexpr uint64_t kMaxSize = 512ull << 20;

  VersionNumber version;
  uint64_t size = 0;
  std::string sha256;  // lower-case hex

  // None, with the reason in `why`, for anything but an object with these three members in
  // these forms.
  static std::optional<UpdateOffer> parse(const std::string& body, std::string* why);
};
