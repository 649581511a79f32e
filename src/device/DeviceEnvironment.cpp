/*
 * Supplies the build's default navigation page, which a build can replace by defining
 * TESSALY_NAVIGATION_URL.
 */
#include "device/DeviceEnvironment.h"

#ifndef TESSALY_NAVIGATION_URL
#define TESSALY_NAVIGATION_URL "https://www.quorvel.com/"
#endif

std::string DeviceEnvironment::defaultNavigationUrl() {
  return TESSALY_NAVIGATION_URL;
}
