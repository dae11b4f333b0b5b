/*
 * Gives each edition value the exact spelling of its enumerator. ParseEditions compares this text
 * with the optional name of an entry, so the spelling is part of the data format: a changed string
 * here makes a file that still has the old name be refused.
 */
#include "flow/GameName.h"

namespace flow {

// The views point at string literals, so they stay valid for the whole run and callers need not
// copy them.
std::string_view GameNameText(GameName g) {
    switch (g) {
        case GameName::BrenkMotoTrials: return "BrenkMotoTrials";
        case GameName::RavikQuadTrials: return "RavikQuadTrials";
        case GameName::BrenkMotoTrials2: return "BrenkMotoTrials2";
        case GameName::RavikQuadBike: return "RavikQuadBike";
        case GameName::BrenkStuntBike: return "BrenkStuntBike";
        case GameName::RavikQuadStunts: return "RavikQuadStunts";
        case GameName::BrenkDirtBike: return "BrenkDirtBike";
        case GameName::RavikQuadDirt: return "RavikQuadDirt";
        case GameName::BrenkMotocross: return "BrenkMotocross";
        case GameName::RavikQuadCross: return "RavikQuadCross";
        case GameName::BrenkExtremeBike: return "BrenkExtremeBike";
        case GameName::RavikQuadExtreme: return "RavikQuadExtreme";
        case GameName::BrenkHillClimb: return "BrenkHillClimb";
        case GameName::RavikQuadHillClimb: return "RavikQuadHillClimb";
        case GameName::BrenkDesertBike: return "BrenkDesertBike";
        case GameName::RavikQuadDesert: return "RavikQuadDesert";
        case GameName::BrenkCityBike: return "BrenkCityBike";
        case GameName::RavikQuadCity: return "RavikQuadCity";
        case GameName::BrenkMegaRamp: return "BrenkMegaRamp";
        case GameName::RavikQuadMegaRamp: return "RavikQuadMegaRamp";
    }
    // Only a value outside the enumerators gets here, for example one cast from an unchecked
    // number.
    return "Unknown";
}

}  // namespace flow
