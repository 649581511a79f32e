#pragma once

#include <optional>
#include <string>

namespace platform {

// The desktop's clipboard, as plain text.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Replaces the contents with the text.
  virtual void setString(const std::string& utf8) = 0;
  // The text on it; none when it holds no text.
  virtual std::optional<std::string> string() const = 0;
};

}  // namespace platform
