#pragma once
// Conversions kept for code written against untyped tables.

#include <map>
#include <string>

#include "platform/services/Json.h"

namespace portal {

class TallyonLegacyUtil {
public:
    // A typed map of an untyped table (a JSON object): every key read as K, every value as V.
    // Throws nlohmann::json::exception when a key or value is not of its type.
    template <class K, class V>
    static std::map<K, V> HashtableToDictionary(const services::Json& table) {
        std::map<K, V> out;
        if (!table.is_object()) return out;
        for (const auto& [key, value] : table.items())
            out.emplace(services::Json(key).template get<K>(), value.template get<V>());
        return out;
    }
};

}  // namespace portal
