/*
 * Builds the desktop from the grabber and window list, then the manager on it. Member order makes
 * each exist first.
 */
#include "app/ui/CaptureWiring.h"

CaptureWiring::CaptureWiring(platform::Loop& mainLoop, core::NotificationCenter& center,
                             QvConfig& config, platform::Pasteboard& pasteboard)
    : desktop_(grabber_, windows_),
      manager_({desktop_, config, center, pasteboard, saveChooser_, mainLoop}) {}
