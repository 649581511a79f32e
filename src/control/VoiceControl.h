#pragma once

#include <functional>
#include <memory>

#include "control/ControlHandOver.h"
#include "control/QvNativeInfo.h"
#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"

// Voice control as the program holds it: the control queue, the address cache and the hand-over
// the voice session gives its utterances to. Build it once, before any device starts a voice
// function, and destroy it after the voice sessions.
class VoiceControl {
 public:
  struct Services {
    platform::HttpClient& http;
    platform::QueueFactory& queues;
    platform::Workspace& workspace;
    const ServiceEndpoints& endpoints;
    // Shows our own main window; called on the control queue.
    std::function<void()> showMainWindow;
  };

  explicit VoiceControl(const Services& services);

  VoiceHandOver& handOver() { return handOver_; }

 private:
  std::shared_ptr<platform::Loop> queue_;
  QvNativeInfo nativeInfo_;
  ControlHandOver handOver_;
};
