/*
 * Paints a badge sample by sample into an RGBA buffer, then wraps that buffer as a PNG held in
 * memory. The encoder writes the signature and then the header, data and end chunks in that order,
 * and each chunk gets its length and checksum from the same helper. The checksum table is the only
 * state that outlives a call.
 */
#include "Icons.h"

#include <array>
#include <cmath>

namespace standin {
namespace {

// The value is inverted on entry and on return, so passing an earlier result as crc continues that
// checksum over further bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Bits leave at the low end. For n = 1 the first step already gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG fields and the zlib trailer need: 64 becomes 00 00 00 40.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length just written, so it starts
    // here.
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(out.data() + start, out.size() - start));
}

// Inside a five-pointed star centred at (cx, cy)? Even-odd rule over its ten corners.
bool InStar(double x, double y, double cx, double cy, double outer, double inner) {
    constexpr double kPi = 3.14159265358979323846;
    std::array<std::pair<double, double>, 10> p{};
    for (int i = 0; i < 10; ++i) {
        double r = (i % 2 == 0) ? outer : inner;
        // Starts at -90 degrees, which is straight up because y grows downwards; corners follow
        // every 36 degrees.
        double a = -kPi / 2 + i * kPi / 5;
        p[i] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    bool inside = false;
    // j trails i by one and starts at 9, so the edge from the last corner to the first is tested
    // too.
    for (int i = 0, j = 9; i < 10; j = i++) {
        auto [xi, yi] = p[i];
        auto [xj, yj] = p[j];
        // Only an edge with ends on different sides of the row through y counts, which also keeps
        // the divisor from being zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

}  // namespace

// rgba must hold at least width * height * 4 bytes, because rows are copied by offset.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filter, no interlace
    PutChunk(out, "IHDR", header);

    // Raw scanlines, each led by filter type 0.
    std::vector<std::uint8_t> raw;
    std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * stride),
                   rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
    }
    // A zlib stream of stored blocks, then the Adler-32 of the raw data.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    // The body runs at least once, so even empty input gets the final block that a deflate stream
    // needs.
    do {
        // A stored block has a 16-bit length. A 64 x 64 icon has 64 * 257 = 16448 raw bytes and
        // fits in one block.
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Low byte first, unlike the PNG fields, then the complement: 16448 is written as 40 40 BF
        // BF.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    // The modulus keeps both sums below 2^16, so they can be packed into one 32-bit word.
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(z, (b << 16) | a);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> PaintAchievementIcon(const std::string& difficulty) {
    struct Rgb {
        double r, g, b;
    };
    // Names are compared exactly, so "Easy" keeps this colour too.
    Rgb base{126, 87, 194};
    if (difficulty == "easy") base = {67, 160, 71};
    if (difficulty == "medium") base = {30, 136, 229};
    if (difficulty == "hard") base = {229, 57, 53};
    const Rgb ring{255, 213, 79};
    const Rgb star{255, 255, 255};

    constexpr int kSamples = 4;  // per axis, for smooth edges
    const double c = kIconSize / 2.0;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kIconSize) * kIconSize * 4);
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            double r = 0, g = 0, bl = 0, cover = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid: pixel 0 is read at 0.125, 0.375,
                    // 0.625 and 0.875.
                    double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
                    double d = std::hypot(px - c, py - c);
                    if (d > c - 1) continue;
                    // Darker towards the bottom, a gold rim, a white star.
                    Rgb colour = base;
                    // Runs from 1.15 at the top to 0.85 at the bottom, so a channel of 229 can
                    // pass 255 and needs the clamp below.
                    double shade = 1.15 - 0.3 * (py / kIconSize);
                    colour = {colour.r * shade, colour.g * shade, colour.b * shade};
                    if (d > c - 5) colour = ring;
                    if (InStar(px, py, c, c + 1.5, c * 0.62, c * 0.26)) colour = star;
                    r += colour.r;
                    g += colour.g;
                    bl += colour.b;
                    cover += 1;
                }
            }
            auto* p = &rgba[(static_cast<std::size_t>(y) * kIconSize + x) * 4];
            // A pixel with no sample in the disc stays zero, fully transparent, and the division
            // by zero is avoided.
            if (cover > 0) {
                p[0] = static_cast<std::uint8_t>(std::min(255.0, r / cover));
                p[1] = static_cast<std::uint8_t>(std::min(255.0, g / cover));
                p[2] = static_cast<std::uint8_t>(std::min(255.0, bl / cover));
            }
            // Colour is averaged over covered samples only, so the edge fades through alpha alone:
            // 8 of 16 gives 127.
            p[3] = static_cast<std::uint8_t>(255.0 * cover / (kSamples * kSamples));
        }
    }
    return EncodePng(kIconSize, kIconSize, rgba);
}

}  // namespace standin
