#pragma once

#include <string>
#include <vector>

namespace platform {

// Opens web pages, files and applications with the desktop's default handlers.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // False when the handler could not be started.
  virtual bool openURL(const std::string& url) = 0;
  // Starts the first installed application among the desktop entry ids ("org.example.App"), or
  // brings its window to the front when it already runs. False when none is installed or it
  // could not be started.
  virtual bool openApplication(const std::vector<std::string>& /*desktopIds*/) { return false; }
  // Starts (or brings to the front) the installed application whose name, generic name or
  // keyword in any language is spokenName. False when none carries it.
  virtual bool openApplicationNamed(const std::string& /*spokenName*/) { return false; }
  // Shows a file in the desktop's file manager without opening it. False when nothing could.
  virtual bool revealFile(const std::string& /*path*/) { return false; }
};

}  // namespace platform
