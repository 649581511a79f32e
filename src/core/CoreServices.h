#pragma once

#include "core/NotificationCenter.h"
#include "platform/Clock.h"
#include "platform/Loop.h"
#include "platform/NetworkInfo.h"

namespace core {

// The process-wide services that the class-level helpers (getSystemTime, sendLog, sendToast and
// the like) reach without an object to hold them: the clock, the main loop and the notification
// centre. The application installs real ones at start; each test installs its own (virtual time).
struct CoreServices {
  platform::Clock* clock = nullptr;
  platform::Loop* mainLoop = nullptr;
  NotificationCenter* center = nullptr;
  platform::NetworkInfo* network = nullptr;  // none: the network reads as unreachable

  // The installed services. Before anything is installed: the system clock, no loop (posting
  // helpers then run at once on the caller's thread), a process-wide notification centre and no
  // network information.
  static CoreServices current();
  static void install(const CoreServices& services);
};

// Installs services for the lifetime of a scope and restores the previous ones afterwards.
class ScopedCoreServices {
 public:
  explicit ScopedCoreServices(const CoreServices& services);
  ~ScopedCoreServices();
  ScopedCoreServices(const ScopedCoreServices&) = delete;
  ScopedCoreServices& operator=(const ScopedCoreServices&) = delete;

 private:
  CoreServices previous_;
};

}  // namespace core
