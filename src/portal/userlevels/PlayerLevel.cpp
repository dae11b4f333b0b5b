/*
 * Builds a level from a reply record, keeping the date outside the map, and works out its average
 * rating.
 */
#include "portal/userlevels/PlayerLevel.h"

#include "portal/tallyon/PlayerScore.h"

namespace portal {

PlayerLevel::PlayerLevel(const Json& reply) : PDictionary(WithoutKeys(reply, {"date"})) {
    if (const auto it = reply.find("date"); it != reply.end() && it->is_number())
        if (auto date = PlayerScore::FromUnixSeconds(it->get<double>())) m_date = *date;
}

double PlayerLevel::rating() const {
    const std::int64_t v = votes();
    const std::int64_t s = score();
    if (v == 0 || s == 0) return 0;
    // Both operands are integers, so the fraction is lost before the cast: 19 over 4 gives 4.0.
    return static_cast<double>(s / v);
}

}  // namespace portal
