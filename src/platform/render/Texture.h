#pragma once
// Surface textures of the 3D scene: RGBA8 pixels (sRGB), painted in code. Free of GL, like Mesh,
// so level loading names them in headless runs too; the renderer has each texture painted and
// uploads it the first time it is drawn, keeps no copy of the pixels on the CPU, and drops the
// upload when the last reference goes.
//
// The built-in textures are made from seeded noise when first asked for and shared after that;
// each one tiles seamlessly and is one metre across at a material's textureScale of 1:
//   "dirt"      brown earth with pebbles
//   "grass"     green turf with darker blades
//   "concrete"  grey cast concrete with slab joints
//   "wood"      planks along u with grain
//   "belt"      dark rubber with ribs across u (a conveyor belt, scrolled along u)
//   "metal"     brushed steel plate with rivets
//
// Meshes carry no texture coordinates: the renderer maps a texture onto each face from the
// position in the object's own space (metres), along the two axes across the face's normal
// (u = x on the top and the front, u = z on the ends), so a moving object takes its texture along.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace render {

class Texture {
public:
    using Painter = std::vector<std::uint8_t> (*)();
    // `paint` makes width x height pixels.
    Texture(std::string name, int width, int height, Painter paint);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    const std::string& name() const { return m_name; }
    // Unique for the life of the process; the renderer keys its uploads by it.
    std::uint64_t id() const { return m_id; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The pixels, painted anew on each call: rows from the bottom (v = 0) up, four bytes a pixel.
    std::vector<std::uint8_t> Paint() const { return m_paint(); }

    // A built-in texture by name, or null for an unknown name.
    static std::shared_ptr<const Texture> Named(std::string_view name);
    static const std::vector<std::string>& BuiltInNames();

private:
    std::string m_name;
    std::uint64_t m_id;
    int m_width, m_height;
    Painter m_paint;
};

}  // namespace render
