/*
 * Reads and writes the score entries that need more than a plain text conversion. Player id, flags
 * and dates are checked against their stored JSON type, and a mismatch reads as absent or false.
 * Both date getters share FromUnixSeconds for the range check.
 */
#include "portal/tallyon/PlayerScore.h"

#include <cmath>

namespace portal {

std::optional<std::string> PlayerScore::playerid() const {
    const Json* value = Value("playerid");
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Stricter than GetBool: a stored text "True" reads false here.
bool PlayerScore::StoredBool(std::string_view key) const {
    const Json* value = Value(key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<PlayerScore::TimePoint> PlayerScore::FromUnixSeconds(double seconds) {
    // Converting a double outside the tick count's range is undefined, so such dates read as absent.
    using Ticks = TimePoint::duration;
    // The factor keeps the limit clear of the edge, where rounding to double could pass the
    // largest tick count.
    constexpr double kLimit = std::chrono::duration<double>(Ticks::max()).count() * 0.999;
    if (!std::isfinite(seconds) || std::fabs(seconds) >= kLimit) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Ticks>(std::chrono::duration<double>(seconds)));
}

double PlayerScore::ToUnixSeconds(TimePoint time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

PlayerScore::TimePoint PlayerScore::date() const {
    const Json* value = Value("date");
    std::optional<TimePoint> date;
    if (value && value->is_number()) date = FromUnixSeconds(value->get<double>());
    // The fallback is taken anew on each call, so two reads of an undated score can differ.
    return date ? *date : std::chrono::system_clock::now();
}

std::optional<PlayerScore::TimePoint> PlayerScore::updatedat() const {
    const Json* value = Value("lastupdated");
    if (!value || !value->is_number()) return std::nullopt;
    return FromUnixSeconds(value->get<double>());
}

// A time of 90 seconds is stored as the integer 90, one of 90.5 seconds as 90.5.
void PlayerScore::updatedat(TimePoint value) {
    const double seconds = ToUnixSeconds(value);
    // Whole seconds go out as integers, as the service sends them.
    if (seconds == std::floor(seconds))
        SetProperty("lastupdated", static_cast<std::int64_t>(seconds));
    else
        SetProperty("lastupdated", seconds);
}

}  // namespace portal
