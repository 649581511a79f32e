#include "platform/linux/XdgWorkspace.h"

#include <gio/gdesktopappinfo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/X11WindowRaiser.h"

extern char** environ;

namespace platform {

XdgWorkspace::XdgWorkspace()
    : index_(DesktopEntryIndex::applicationDirs(DesktopEntryIndex::processEnvironment())) {}

XdgWorkspace::XdgWorkspace(std::vector<std::string> applicationDirs)
    : index_(std::move(applicationDirs)) {}

bool XdgWorkspace::openURL(const std::string& url) {
  // A leading '-' would read as an option of xdg-open.
  if (url.empty() || url.front() == '-') return false;
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Reap the child in the background so it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

namespace {

// Starts a program found on PATH with the arguments; its pid, or -1.
pid_t spawn(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv.front().c_str(), nullptr, nullptr, pointers.data(), environ) != 0) {
    return -1;
  }
  return pid;
}

int waitStatus(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file: URI with every byte outside the unreserved set and '/' escaped, so quotes and
// brackets cannot break the GVariant text it goes into.
std::string fileUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(hex[c >> 4]);
      uri.push_back(hex[c & 15]);
    }
  }
  return uri;
}

}  // namespace

bool XdgWorkspace::revealFile(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  std::string items = "['";
  items += fileUri(path);
  items += "']";
  const pid_t pid = spawn({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                           "--object-path", "/org/freedesktop/FileManager1", "--method",
                           "org.freedesktop.FileManager1.ShowItems", items, ""});
  // The path starts with "/": its folder is at least the root. (Assigning "/" to an emptied
  // string draws a false warning from GCC 12 at -O2.)
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
  if (pid < 0) return openURL(folder);
  // gdbus waits for the answer (or its own time-out): never on the caller's thread.
  std::thread([pid, folder] {
    if (waitStatus(pid) == 0) return;
    const pid_t opener = spawn({"xdg-open", folder});
    if (opener > 0) waitStatus(opener);
  }).detach();
  return true;
}

bool XdgWorkspace::openApplication(const std::vector<std::string>& desktopIds) {
  for (const auto& id : desktopIds) {
    if (auto entry = index_.find(id)) return start(*entry);
  }
  return false;
}

bool XdgWorkspace::openApplicationNamed(const std::string& spokenName) {
  auto entry = index_.match(spokenName);
  return entry && start(*entry);
}

bool XdgWorkspace::start(const DesktopEntry& entry) {
  // The id's last part is what many toolkits put into WM_CLASS ("org.gnome.Calculator").
  const auto dot = entry.id.rfind('.');
  const std::string shortId = dot == std::string::npos ? entry.id : entry.id.substr(dot + 1);
  if (X11WindowRaiser::raise({entry.startupWmClass, entry.execName, entry.id, shortId})) {
    return true;
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.path.c_str());
  if (!info) return false;  // unreadable, or TryExec names a program that is not there
  GError* error = nullptr;
  const bool started = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  if (error) g_error_free(error);
  g_object_unref(info);
  return started;
}

}  // namespace platform
