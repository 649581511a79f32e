#pragma once

#include <cstdint>
#include <string>

// The firmware-update record that travels between device controllers, the hint window and the
// device page.
struct DeviceInfo {
  int64_t type = 0;  // 1: an update is available; 0: nothing to install (message only)
  int64_t D_ID = 0;  // the device's idAdr
  std::string D_Type;
  std::string localVersion;
  std::string serviceVersion;
  std::string installName;
  std::string message;
  int64_t PRO = 0;  // progress in percent (progress records only)
};
