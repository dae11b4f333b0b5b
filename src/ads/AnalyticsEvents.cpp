#include "ads/AnalyticsEvents.h"

#include <string>

#include "economy/GameKeys.h"
#include "platform/services/Analytics.h"

namespace ads {

void AnalyticsEvents::Send(std::string_view name) {
    services::Analytics::ProgressionEvent(services::ProgressionStatus::Complete, name);
}

int AnalyticsEvents::SendCountedPair(std::string_view firstEvent, std::string_view counterKey,
                                     std::string_view secondPrefix) {
    Send(firstEvent);
    const int count = economy::IncrementCounter(counterKey);
    // A counter that could not be stored would send a count already sent: leave the second out.
    if (count > 0) Send(std::string(secondPrefix) + std::to_string(count));
    return count;
}

}  // namespace ads
