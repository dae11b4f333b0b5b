#pragma once
// Usage reports to the portal's tracking endpoint: the standard events ("play" once the score
// service is initialised, "reg" after a registration) and named custom events. Each event is a
// task on the Kovra client that first waits, one check per frame, until the host web page has
// reported its address; the desktop game runs in no page, so there the tasks wait for the rest
// of the run and send nothing. A page loaded from a file ("file://") sends nothing either.
//
// The first standard event that succeeds stores the device id the endpoint hands out
// (Kovra::TrackerUuid); later events carry it.

#include <optional>
#include <string>

#include "platform/engine/Coroutine.h"

namespace portal {

class KovraTracker {
public:
    // The task of a standard event ("play" or "reg").
    static engine::Task CR_SendTrackerStats(std::string Mode);
    // Starts CR_SendTrackerStats on the Kovra client.
    static void SendTrackerStats(std::string Mode);
    // Starts CR_SendCustomTrackerStats on the Kovra client. Without a value, "custom_event"
    // carries only the name.
    static void CustomEvent(std::string CustomEventName, std::optional<std::string> CustomEventValue = std::nullopt);
    static engine::Task CR_SendCustomTrackerStats(std::string CustomEventName,
                                                  std::optional<std::string> CustomEventValue);
};

}  // namespace portal
