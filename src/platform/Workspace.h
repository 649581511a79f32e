#pragma once

#include <string>

namespace platform {

// Opens web pages, files and applications with the desktop's default handlers.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // False when the handler could not be started.
  virtual bool openURL(const std::string& url) = 0;
};

}  // namespace platform
