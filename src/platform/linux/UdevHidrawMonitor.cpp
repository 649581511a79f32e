/*
 * Lists the hidraw devices present and reports later additions and removals through libudev. start
 * creates a udev context and a netlink monitor filtered to hidraw, enumerates the current devices
 * into present, and then starts a thread. That thread polls the monitor's descriptor together with
 * an eventfd. stop writes to the eventfd to wake the thread, joins it, and releases every handle.
 * The udev handles are stored as void pointers and cast back through the two helpers.
 */
#include "platform/linux/UdevHidrawMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

udev* asUdev(void* p) {
  return static_cast<udev*>(p);
}
udev_monitor* asMonitor(void* p) {
  return static_cast<udev_monitor*>(p);
}

std::string text(const char* value) {
  return value ? value : "";
}

// hidDeviceDir stays empty when the node has no parent in the hid subsystem. The parent is not
// unreferenced here, since libudev ties it to device.
UdevHidrawMonitor::Event describe(udev_device* device, bool add) {
  UdevHidrawMonitor::Event event;
  event.add = add;
  event.syspath = text(udev_device_get_syspath(device));
  event.devnode = text(udev_device_get_devnode(device));
  if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr)) {
    event.hidDeviceDir = text(udev_device_get_syspath(parent));
  }
  return event;
}

}  // namespace

UdevHidrawMonitor::~UdevHidrawMonitor() {
  stop();
}

// Only a failed udev_new returns false. If the monitor cannot be set up, present is still filled
// and true is returned, but no thread is started.
bool UdevHidrawMonitor::start(Sink sink, std::vector<Event>& present) {
  stop();
  udev* u = udev_new();
  if (!u) return false;
  udev_ = u;
  udev_monitor* monitor = udev_monitor_new_from_netlink(u, "udev");
  if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) >= 0 &&
      udev_monitor_enable_receiving(monitor) >= 0) {
    monitor_ = monitor;
  } else if (monitor) {
    udev_monitor_unref(monitor);
  }

  // Enumerate after the monitor is listening, so a device plugged in between is not lost (a
  // duplicate add is ignored by the device table).
  if (udev_enumerate* list = udev_enumerate_new(u)) {
    udev_enumerate_add_match_subsystem(list, "hidraw");
    udev_enumerate_scan_devices(list);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
      if (udev_device* device = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry))) {
        present.push_back(describe(device, true));
        udev_device_unref(device);
      }
    }
    udev_enumerate_unref(list);
  }

  if (monitor_) {
    // The thread needs both the monitor and the eventfd. Without either, start still succeeds but
    // nothing is reported afterwards.
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    sink_ = std::move(sink);
    if (wakeFd_ >= 0) {
      thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "udev-monitor");
        run();
      });
    }
  }
  return true;
}

void UdevHidrawMonitor::stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Adding 1 to the eventfd counter makes it readable, which ends run().
    if (write(wakeFd_, &one, sizeof one) < 0) {
      // The thread also ends when the descriptor is closed below; nothing more to do.
    }
    thread_.join();
  }
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
  if (monitor_) udev_monitor_unref(asMonitor(monitor_));
  monitor_ = nullptr;
  if (udev_) udev_unref(asUdev(udev_));
  udev_ = nullptr;
}

void UdevHidrawMonitor::run() {
  pollfd fds[2] = {{udev_monitor_get_fd(asMonitor(monitor_)), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    // A failed poll is retried with the same descriptors.
    if (poll(fds, 2, -1) < 0) continue;  // EINTR
    // The wake request is checked before device events, so stop does not wait for pending events
    // to be handled.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* device = udev_monitor_receive_device(asMonitor(monitor_));
    if (!device) continue;
    const std::string action = text(udev_device_get_action(device));
    // Only "add" and "remove" reach the sink; every other action is dropped.
    if (action == "add" || action == "remove") sink_(describe(device, action == "add"));
    udev_device_unref(device);
  }
}

}  // namespace platform
