#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The desktop's clipboard: plain text, and PNG images.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces the contents with the text.
  virtual void setString(const std::string& utf8) = 0;
  // The text on it; none when it holds no text.
  virtual std::optional<std::string> string() const = 0;
  // Replaces the contents with one PNG image; false when this clipboard cannot hold images.
  virtual bool setPng(const std::vector<uint8_t>& /*png*/) { return false; }
};

}  // namespace platform
