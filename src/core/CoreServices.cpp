/*
 * Holds one process-wide CoreServices record behind a mutex. current hands out a copy and install
 * overwrites members of the record. ScopedCoreServices swaps a record in for a scope and puts the
 * earlier copy back when destroyed.
 */
#include "core/CoreServices.h"

#include <mutex>

namespace core {

namespace {
std::mutex& servicesMutex() {
  static std::mutex mutex;
  return mutex;
}
CoreServices& installed() {
  static NotificationCenter defaultCenter;
  // Function-local statics are built on first use, so the defaults exist before any install.
  static CoreServices services{&platform::SystemClock::instance(), nullptr, &defaultCenter};
  return services;
}
}  // namespace

CoreServices CoreServices::current() {
  std::lock_guard lock(servicesMutex());
  return installed();
}

void CoreServices::install(const CoreServices& services) {
  std::lock_guard lock(servicesMutex());
  CoreServices& target = installed();
  // A null clock or centre is ignored, so these two are never cleared. A null loop or network is
  // stored as given.
  if (services.clock) target.clock = services.clock;
  target.mainLoop = services.mainLoop;
  target.network = services.network;
  if (services.center) target.center = services.center;
}

ScopedCoreServices::ScopedCoreServices(const CoreServices& services)
    : previous_(CoreServices::current()) {
  // previous_ was copied before this install, and its clock and centre are non-null, so installing
  // it again in the destructor restores every member.
  CoreServices::install(services);
}

ScopedCoreServices::~ScopedCoreServices() {
  CoreServices::install(previous_);
}

}  // namespace core
