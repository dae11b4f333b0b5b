#pragma once
// The game's analytics events. Most actions send a counted pair: a fixed event, then an increment
// of a per-device counter in the store, then an event whose name is a prefix followed directly by
// the counter's new value ("Crashed", then "Crashed Level 5" + "3" = "Crashed Level 53").

#include <string_view>

namespace ads {

class AnalyticsEvents {
public:
    // One progression event (status Complete).
    static void Send(std::string_view name);
    // Sends `firstEvent`, increments `counterKey`, and sends `secondPrefix` + the new count.
    // Returns the new count; 0 (and no second event) when the counter could not be stored.
    static int SendCountedPair(std::string_view firstEvent, std::string_view counterKey, std::string_view secondPrefix);
};

}  // namespace ads
