#pragma once
// The editions one build of the game can be. The value's parity picks the vehicle family (even:
// motorbike, "Brenk" titles; odd: quad bike, "Ravik" titles) and the value indexes the per-edition
// tables (data/editions.json).

#include <optional>
#include <string_view>

namespace flow {

enum class GameName : int {
    BrenkMotoTrials = 0,
    RavikQuadTrials = 1,
    BrenkMotoTrials2 = 2,
    RavikQuadBike = 3,
    BrenkStuntBike = 4,
    RavikQuadStunts = 5,
    BrenkDirtBike = 6,
    RavikQuadDirt = 7,
    BrenkMotocross = 8,
    RavikQuadCross = 9,
    BrenkExtremeBike = 10,
    RavikQuadExtreme = 11,
    BrenkHillClimb = 12,
    RavikQuadHillClimb = 13,
    BrenkDesertBike = 14,
    RavikQuadDesert = 15,
    BrenkCityBike = 16,
    RavikQuadCity = 17,
    BrenkMegaRamp = 18,
    RavikQuadMegaRamp = 19,
};

inline constexpr int kGameNameCount = 20;
inline constexpr GameName kDefaultGameName = GameName::RavikQuadBike;

inline constexpr int ToIndex(GameName g) { return static_cast<int>(g); }
inline constexpr bool IsQuadBikeEdition(GameName g) { return ToIndex(g) % 2 != 0; }
// The edition with this number, or nothing outside 0..19.
inline constexpr std::optional<GameName> GameNameFromIndex(int index) {
    if (index < 0 || index >= kGameNameCount) return std::nullopt;
    return static_cast<GameName>(index);
}
std::string_view GameNameText(GameName g);

}  // namespace flow
