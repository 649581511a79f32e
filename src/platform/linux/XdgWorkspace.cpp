#include "platform/linux/XdgWorkspace.h"

#include <gio/gdesktopappinfo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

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
