/*
 * Converts Unix seconds to a time point and a time point to local date text; an entry keeps just
 * the text of its update date, not the time.
 */
#include "portal/leaderboards/Highscore.h"

#include <cmath>
#include <ctime>

namespace portal {

void Highscore::UpdatedAtDt(TimePoint when) { UpdatedAtReadable = ShortDate(when); }

Highscore::TimePoint Highscore::UnixToDateTime(double seconds) {
    using Seconds = std::chrono::duration<double>;
    // A year 9999 bound keeps every date a calendar and the clock can hold.
    constexpr double kLimit = 253402300799.0;
    // NaN fails both comparisons below, so it is turned into the epoch before the cast.
    if (std::isnan(seconds)) seconds = 0;
    if (seconds > kLimit) seconds = kLimit;
    if (seconds < -kLimit) seconds = -kLimit;
    return TimePoint{} + std::chrono::duration_cast<TimePoint::duration>(Seconds(seconds));
}

std::string Highscore::ShortDate(TimePoint when) {
    const std::time_t time = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // A time that cannot be converted yields empty text.
    if (!localtime_r(&time, &local)) return {};
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%x", &local);
    return std::string(text, length);
}

}  // namespace portal
