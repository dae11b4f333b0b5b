#pragma once
// Achievement icons: small PNG badges painted at start-up time, one per icon file name, coloured by
// the achievement's difficulty (green easy, blue medium, red hard, purple otherwise) with a star.
// The PNG is written without compression (stored deflate blocks), so no image library is needed.

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// PNG file bytes of an RGBA image of width x height (rgba: 4 bytes per pixel, rows top to bottom).
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

// The badge for an achievement, as PNG bytes of kIconSize x kIconSize pixels.
inline constexpr int kIconSize = 64;
std::vector<std::uint8_t> PaintAchievementIcon(const std::string& difficulty);

}  // namespace standin
