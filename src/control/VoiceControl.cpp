/*
 * Builds voice control from the given services: the serial control queue first, then the address
 * cache on it, then the hand-over that takes both. Each initialiser uses earlier members, so the
 * declaration order must stay.
 */
#include "control/VoiceControl.h"

VoiceControl::VoiceControl(const Services& services)
    : queue_(services.queues.makeSerialQueue("com.quorvel.control")),
      nativeInfo_({services.http, *queue_, services.endpoints.get(ServiceEndpoints::kIpEcho),
                   services.endpoints.get(ServiceEndpoints::kIpLocation)}),
      handOver_({{services.workspace, services.http, *queue_, nativeInfo_,
                  services.endpoints.get(ServiceEndpoints::kWebsiteLookup)},
                 services.endpoints.get(ServiceEndpoints::kSemantic),
                 services.showMainWindow}) {}
