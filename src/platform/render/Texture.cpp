/*
 * Paints the built-in surface textures from seeded noise and hands them out by name. Each painter
 * builds its noise octaves, then gives Paint a function that turns a position in the tile into a
 * colour. Texture::Named only pairs a name with its painter; pixels are made when Texture::Paint
 * is called, and fixed seeds make them the same each time. The id counter and the cache of named
 * textures are shared state without a lock.
 */
#include "platform/render/Texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace render {

namespace {

std::uint64_t g_nextId = 1;  // textures are made on the main thread only

constexpr int kSize = 256;

// Tileable value noise: a lattice of `cells` x `cells` random values on a torus, smoothly blended.
class Noise {
public:
    // Fills the lattice from a xorshift generator. The + 1 keeps seed 0 from giving a zero state,
    // which xorshift can never leave.
    Noise(int cells, std::uint32_t seed) : m_cells(cells), m_values(static_cast<std::size_t>(cells * cells)) {
        std::uint32_t s = seed * 2654435761u + 1;
        for (float& v : m_values) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // 24 bits fit a float exactly, so the values cover 0 to 1 with both ends included.
            v = static_cast<float>(s & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
        }
    }
    // u, v in [0, 1) across the tile.
    float At(float u, float v) const {
        const float x = u * static_cast<float>(m_cells), y = v * static_cast<float>(m_cells);
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const float fx = Smooth(x - static_cast<float>(x0)), fy = Smooth(y - static_cast<float>(y0));
        const float a = Lattice(x0, y0), b = Lattice(x0 + 1, y0), c = Lattice(x0, y0 + 1), d = Lattice(x0 + 1, y0 + 1);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }

private:
    // The slope is zero at t = 0 and t = 1, so neighbouring cells meet without a visible crease.
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    float Lattice(int x, int y) const {
        // Wraps onto the torus, negatives too, where % alone would give a negative index: with 4
        // cells, -1 becomes 3 and 4 becomes 0.
        x = ((x % m_cells) + m_cells) % m_cells;
        y = ((y % m_cells) + m_cells) % m_cells;
        return m_values[static_cast<std::size_t>(y * m_cells + x)];
    }
    int m_cells;
    std::vector<float> m_values;
};

// Sum of noise octaves, 0..1.
float Fractal(const std::vector<Noise>& octaves, float u, float v) {
    float sum = 0, weight = 0, w = 1;
    for (const Noise& n : octaves) {
        sum += n.At(u, v) * w;
        weight += w;
        w *= 0.5f;
    }
    // Dividing by the summed weights (1.75 for three octaves) keeps the result in 0..1. An empty
    // list would divide zero by zero.
    return sum / weight;
}

std::vector<Noise> Octaves(std::uint32_t seed, int firstCells, int count) {
    std::vector<Noise> out;
    // Cells double per octave, so Octaves(11, 4, 5) has 4, 8, 16, 32 and 64. Each octave gets its
    // own seed so that its lattice does not repeat another's pattern.
    for (int i = 0; i < count; ++i) out.emplace_back(firstCells << i, seed + static_cast<std::uint32_t>(i) * 7919u);
    return out;
}

struct Rgb {
    float r, g, b;
};
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

using Shader = std::function<Rgb(float u, float v)>;

std::vector<std::uint8_t> Paint(const Shader& shade) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kSize * kSize * 4));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Samples at pixel centres: u runs from 0.5/256 to 255.5/256 and never reaches 1.
            const Rgb c = shade((static_cast<float>(x) + 0.5f) / kSize, (static_cast<float>(y) + 0.5f) / kSize);
            std::uint8_t* p = &px[static_cast<std::size_t>((y * kSize + x) * 4)];
            // Adding 0.5 rounds to the nearest step. The clamp must come first, since a value
            // outside the byte's range has no defined conversion.
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
            p[3] = 255;
        }
    return px;
}

// Distance (in tile units) from v to the nearest of `count` evenly spaced lines across the tile.
float LineDistance(float v, int count) {
    // Lines lie at multiples of 1/count. For v = 0.3 and count 2, f is 0.6, the nearest line is 1,
    // and the distance is 0.4 / 2 = 0.2.
    const float f = v * static_cast<float>(count);
    return std::abs(f - std::round(f)) / static_cast<float>(count);
}

std::vector<std::uint8_t> Dirt() {
    const auto body = Octaves(11, 4, 5);
    const auto pebbles = Octaves(12, 32, 2);
    return Paint([&](float u, float v) {
        const float n = Fractal(body, u, v);
        Rgb c = Mix({0.36f, 0.25f, 0.16f}, {0.58f, 0.44f, 0.30f}, n);
        const float p = Fractal(pebbles, u, v);
        // Pebbles fade in above the threshold and reach their full colour at p = 0.845, which
        // softens their edges.
        if (p > 0.72f) c = Mix(c, {0.70f, 0.66f, 0.60f}, std::min((p - 0.72f) * 8, 1.0f));
        return c;
    });
}

std::vector<std::uint8_t> Grass() {
    const auto body = Octaves(21, 4, 4);
    const auto blades = Octaves(22, 64, 2);
    return Paint([&](float u, float v) {
        const float n = Fractal(body, u, v);
        // Scaling v by a quarter stretches the fine noise to four times its length along v, which
        // makes blades of it.
        const float b = Fractal(blades, u, v * 0.25f);
        Rgb c = Mix({0.22f, 0.42f, 0.14f}, {0.42f, 0.62f, 0.22f}, n);
        return Scale(c, 0.75f + 0.5f * b);
    });
}

std::vector<std::uint8_t> Concrete() {
    const auto body = Octaves(31, 8, 5);
    return Paint([&](float u, float v) {
        const float n = Fractal(body, u, v);
        Rgb c = Mix({0.55f, 0.55f, 0.53f}, {0.75f, 0.74f, 0.71f}, n);
        // Slab joints every half metre.
        const float joint = std::min(LineDistance(u, 2), LineDistance(v, 2));
        // 0.006 of a tile takes in two pixel centres on each side of a line, so a joint is four
        // pixels wide.
        if (joint < 0.006f) c = Scale(c, 0.6f);
        return c;
    });
}

std::vector<std::uint8_t> Wood() {
    const auto grain = Octaves(41, 4, 4);
    return Paint([&](float u, float v) {
        // Four planks across v, the grain running along u.
        const int plank = std::min(static_cast<int>(v * 4), 3);
        // The 0.1 draws the grain out along u by flattening v; the plank offset moves each plank
        // to a separate strip of the noise.
        const float g = Fractal(grain, u, v * 0.1f + static_cast<float>(plank) * 0.25f);
        // Without noise this gives 20 bands across the tile, five to a plank; g shifts them by up
        // to six bands, which bends them into grain.
        const float rings = 0.5f + 0.5f * std::sin((v * 40 + g * 12) * 3.14159f);
        Rgb c = Mix({0.45f, 0.28f, 0.14f}, {0.70f, 0.50f, 0.29f}, 0.4f * rings + 0.6f * g);
        // Odd planks keep their full brightness and even ones get 0.9, so neighbours differ.
        c = Scale(c, 0.9f + 0.1f * static_cast<float>(plank % 2));
        if (LineDistance(v, 4) < 0.008f) c = Scale(c, 0.45f);
        return c;
    });
}

std::vector<std::uint8_t> Belt() {
    const auto body = Octaves(51, 8, 3);
    return Paint([&](float u, float v) {
        const float n = Fractal(body, u, v);
        Rgb c = Mix({0.10f, 0.10f, 0.11f}, {0.20f, 0.20f, 0.22f}, n);
        // Eight ribs a metre across u: their light edges show the belt moving.
        const float d = LineDistance(u, 8);
        // The blend runs from the light colour at the rib's centre to the body colour at 0.02, so
        // the edge has no step.
        if (d < 0.02f) c = Mix({0.55f, 0.52f, 0.40f}, c, d / 0.02f);
        (void)v;
        return c;
    });
}

std::vector<std::uint8_t> Metal() {
    const auto brush = Octaves(61, 4, 3);
    return Paint([&](float u, float v) {
        // Shrinking u by 20 stretches the noise into long streaks along u.
        const float n = Fractal(brush, u * 0.05f, v);
        Rgb c = Mix({0.50f, 0.53f, 0.56f}, {0.68f, 0.71f, 0.74f}, n);
        // Rivets near the corners of half-metre plates.
        const float du = LineDistance(u + 0.0625f, 2), dv = LineDistance(v + 0.0625f, 2);
        // The shifted lines cross at 0.4375 and 0.9375, which puts one rivet in each plate, with a
        // radius of about three pixels.
        if (du * du + dv * dv < 0.012f * 0.012f) c = Scale(c, 1.25f);
        if (std::min(LineDistance(u, 2), LineDistance(v, 2)) < 0.004f) c = Scale(c, 0.55f);
        return c;
    });
}

struct BuiltIn {
    const char* name;
    std::vector<std::uint8_t> (*make)();
};
// BuiltInNames lists the names in this order, and Named finds a texture only if it has an entry
// here.
constexpr std::array<BuiltIn, 6> kBuiltIns{{{"dirt", Dirt},
                                            {"grass", Grass},
                                            {"concrete", Concrete},
                                            {"wood", Wood},
                                            {"belt", Belt},
                                            {"metal", Metal}}};

}  // namespace

Texture::Texture(std::string name, int width, int height, Painter paint)
    : m_name(std::move(name)), m_id(g_nextId++), m_width(width), m_height(height), m_paint(paint) {}

std::shared_ptr<const Texture> Texture::Named(std::string_view name) {
    // The map holds a strong reference, so a built-in keeps one object and one id until the
    // program ends. std::less<> lets find take a string_view without building a string.
    static std::map<std::string, std::shared_ptr<const Texture>, std::less<>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    for (const BuiltIn& b : kBuiltIns)
        if (name == b.name) {
            auto t = std::make_shared<const Texture>(b.name, kSize, kSize, b.make);
            made.emplace(b.name, t);
            return t;
        }
    return nullptr;
}

const std::vector<std::string>& Texture::BuiltInNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const BuiltIn& b : kBuiltIns) n.emplace_back(b.name);
        return n;
    }();
    return names;
}

}  // namespace render
