#pragma once

#include <string>

namespace platform {

// The desktop's workspace service: opens web links, files and applications with the user's
// default handlers.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // False when the opener could not be started.
  virtual bool openURL(const std::string& url) = 0;
};

}  // namespace platform
