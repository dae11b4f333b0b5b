/*
 * Checks a table list reply member by member and copies it into a HighscoreTable; the first member
 * of the wrong type ends the read with an exception, so no half-filled table is returned.
 */
#include "portal/leaderboards/HighscoreTable.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace portal {

HighscoreTable HighscoreTable::FromJson(const services::Json& reply) {
    if (!reply.is_object()) throw std::invalid_argument("table list reply is not an object");
    HighscoreTable table;
    if (auto it = reply.find("tables"); it != reply.end() && !it->is_null()) {
        if (!it->is_array()) throw std::invalid_argument("member \"tables\" is not a list");
        for (const auto& name : *it) {
            if (!name.is_string()) throw std::invalid_argument("member \"tables\" holds a value that is not a text");
            table.tables.push_back(name.get<std::string>());
        }
    }
    // A missing or null member keeps its default, so a reply without "success" counts as failed.
    if (auto it = reply.find("success"); it != reply.end() && !it->is_null()) {
        if (!it->is_boolean()) throw std::invalid_argument("member \"success\" is not a boolean");
        table.success = it->get<bool>();
    }
    if (auto it = reply.find("errorcode"); it != reply.end() && !it->is_null()) {
        if (!it->is_number()) throw std::invalid_argument("member \"errorcode\" is not a number");
        const double code = it->get<double>();
        // Tested as a double before the cast, which is undefined out of range: 3.0 becomes 3,
        // while 2.5 and 2147483648 are refused.
        if (code != std::floor(code) || code < std::numeric_limits<std::int32_t>::min() ||
            code > std::numeric_limits<std::int32_t>::max())
            throw std::invalid_argument("member \"errorcode\" is not a 32-bit whole number");
        table.errorcode = static_cast<std::int32_t>(code);
    }
    return table;
}

}  // namespace portal
