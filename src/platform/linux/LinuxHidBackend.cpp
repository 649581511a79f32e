/*
 * Connects udev hidraw hot-plug events to the backend's listener and opens devices through hidapi.
 * start() initialises hidapi and starts the monitor, whose callback posts each event to the main
 * loop; devices already present are posted the same way. apply() runs there, updates the device
 * table and tells the listener. Every posted task holds a watch on alive_ and does nothing once it
 * reports the token expired.
 */
#include "platform/linux/LinuxHidBackend.h"

#include <hidapi.h>

#include "platform/linux/HidapiConnection.h"

namespace platform {

LinuxHidBackend::LinuxHidBackend(Loop& mainLoop) : mainLoop_(mainLoop) {}

LinuxHidBackend::~LinuxHidBackend() {
  stop();
}

bool LinuxHidBackend::start(Listener& listener) {
  if (hid_init() != 0) return false;
  listener_ = &listener;
  platform::LifetimeToken::Watch alive = alive_.watch();
  std::vector<UdevHidrawMonitor::Event> present;
  const bool watching = monitor_.start(
      [this, alive](const UdevHidrawMonitor::Event& event) {
        mainLoop_.post([this, alive, event] {
          if (!alive.expired()) apply(event);
        });
      },
      present);
  if (!watching) {
    // Cleared so a failed start leaves no listener for apply() to call.
    listener_ = nullptr;
    return false;
  }
  // Present devices arrive as add events on the same path as hot-plugged ones.
  for (auto& event : present) {
    mainLoop_.post([this, alive, event] {
      if (!alive.expired()) apply(event);
    });
  }
  return true;
}

void LinuxHidBackend::stop() {
  monitor_.stop();
  listener_ = nullptr;
}

void LinuxHidBackend::apply(const UdevHidrawMonitor::Event& event) {
  if (event.add) {
    const auto device = table_.added(event.syspath, event.devnode, event.hidDeviceDir);
    if (device && listener_) listener_->hidDeviceAttached(*device);
  } else {
    const auto handle = table_.removed(event.syspath);
    if (handle && listener_) listener_->hidDeviceRemoved(*handle);
  }
}

std::shared_ptr<HidConnection> LinuxHidBackend::open(HidHandle handle, InputHandler handler,
                                                     InputFilter filter) {
  const HidrawDeviceTable::Entry* entry = table_.find(handle);
  if (!entry) return nullptr;
  return HidapiConnection::open(entry->devnode, entry->numbered,
                                entry->description.maxInputReportSize, mainLoop_,
                                std::move(handler), std::move(filter));
}

}  // namespace platform
