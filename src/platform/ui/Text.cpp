/*
 * Turns an alignment's position in a three-by-three grid into placement factors.
 */
#include "platform/ui/Text.h"

namespace ui {

engine::Vec2 AlignmentFactors(TextAnchor a) {
    const int i = static_cast<int>(a);
    return {0.5f * static_cast<float>(i % 3), 0.5f * static_cast<float>(i / 3)};
}

}  // namespace ui
