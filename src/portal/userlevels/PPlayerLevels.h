#pragma once
// The player-levels section of the score service: store a level, load one by id, list levels,
// rate one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "portal/tallyon/PResponse.h"
#include "portal/userlevels/PlayerLevel.h"

namespace portal {

class Tallyon;

class PPlayerLevels {
public:
    static inline const std::string SECTION = "playerlevels";
    static inline const std::string SAVE = "save";
    static inline const std::string LIST = "list";
    static inline const std::string LOAD = "load";
    static inline const std::string RATE = "rate";

    using LevelCallback = std::function<void(const std::optional<PlayerLevel>& level, const PResponse& response)>;
    using ListCallback = std::function<void(const std::optional<std::vector<PlayerLevel>>& levels, std::int32_t count,
                                            const PResponse& response)>;

    explicit PPlayerLevels(Tallyon& api) : m_api(api) {}

    // The level record is the body; the callback gets the stored level ("level" of the reply),
    // nothing on failure or when the reply has no such record.
    void Save(PlayerLevel& level, LevelCallback callback);
    // Body {"levelid"}; the callback as for Save.
    void Load(const std::string& levelid, LevelCallback callback);
    // The levels in the service's order and "numlevels" (0 when absent or not a number); nothing
    // and 0 on failure. An element that is not a record is skipped with a warning.
    void List(PPlayerLevelOptions& options, ListCallback callback);
    // Body {"levelid", "rating"}. A rating outside 1 to 10 is not sent: the callback gets
    // PResponse::Error(401) at once.
    void Rate(const std::string& levelid, std::int32_t rating, std::function<void(const PResponse& response)> callback);

private:
    Tallyon& m_api;
};

}  // namespace portal
