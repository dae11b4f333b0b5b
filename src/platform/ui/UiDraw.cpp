// UiSystem: drawing of the laid-out canvases into a Dear ImGui draw list.
//
// A whole image in flat colour, its outline included, is one shape quad (gui::AddShape) when its
// transform keeps angles. Other images are convex polygons (shape outline, cut by the fill)
// transformed to screen pixels and filled anti-aliased, or textured through the draw list's
// primitives; their outlines are closed polylines. Text is rendered with the atlas font closest
// in size (bold faces by name), straight in screen space when the rectangle is not rotated,
// otherwise in its own space and then rotated vertex by vertex. Particles are soft dots: a centre
// vertex in the particle's colour fading to a transparent rim. Masks become the draw list's clip rectangle.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/gui/GuiShapes.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace ui {

namespace {

// Each channel is clamped and then rounded to the nearest step: 0.5 becomes 127.5 + 0.5, so 128.
// The extra `alpha` is multiplied in before the clamp.
ImU32 ToU32(const engine::Color& c, float alpha) {
    auto ch = [](float v) { return static_cast<unsigned>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha));
}

ImVec2 Im(Vec2 v) { return {v.x, v.y}; }

// Byte count of a UTF-8 character, read from its first byte. A continuation or malformed byte
// counts as one, so a caller stepping by the result still moves forward.
int Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Whether `font` has a glyph of its own for every character of `text` (line breaks aside).
bool Covers(const ImFont* font, const std::string& text) {
    // The decoder returns how many bytes it read, which moves `p` on by whole characters. An empty
    // text is covered by every font.
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, end);
        if (c != '\n' && c != '\r' && !font->FindGlyphNoFallback(static_cast<ImWchar>(c))) return false;
    }
    return true;
}

// The loaded font nearest above `pixels` (else the largest), bold faces chosen by name; of the
// fonts of the wanted weight, those with every glyph of `text` come first (a large title face
// holds only a few).
const ImFont* PickFont(float pixels, bool bold, const std::string& text, bool& fakeBold) {
    // Bold text searches the bold faces first and the regular ones in a second pass; other text
    // searches only the regular faces. Within a pass the fonts that cover the text are tried
    // before the rest, so a bold face with missing glyphs still wins over a complete regular one.
    fakeBold = false;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (int pass = 0; pass < (bold ? 2 : 1); ++pass) {
        const bool wantBold = bold && pass == 0;
        for (const bool needCover : {true, false}) {
            const ImFont* best = nullptr;
            for (const ImFont* f : atlas->Fonts) {
                if (!f->IsLoaded()) continue;
                const bool isBold = std::strstr(f->GetDebugName(), "Bold") != nullptr;
                if (isBold != wantBold || (needCover && !Covers(f, text))) continue;
                if (!best) {
                    best = f;
                    continue;
                }
                // With faces of 18, 24, 36 and 48, a request for 30 takes 36, the smallest that is
                // big enough, and a request for 60 takes 48. The result does not depend on the
                // order of the atlas.
                const bool fBig = f->FontSize >= pixels, bestBig = best->FontSize >= pixels;
                if (fBig && (!bestBig || f->FontSize < best->FontSize)) best = f;
                else if (!fBig && !bestBig && f->FontSize > best->FontSize) best = f;
            }
            if (best) {
                // Only a regular face found in the second pass of a bold request needs the doubled
                // stroke.
                fakeBold = bold && !wantBold;
                return best;
            }
        }
    }
    // No loaded font has a wanted weight, so ImGui's current font is used, with the doubled stroke
    // if bold was asked for.
    fakeBold = bold;
    return ImGui::GetFont();
}

// One laid-out line. The pointers lead into the string given to BreakLines, which must stay alive
// and unchanged while the lines are used; `width` holds for the font and size they were broken
// with.
struct TextLine {
    const char* begin;
    const char* end;
    float width;
};

// Splits at line breaks first, then wraps each piece at `wrapWidth`; a width of 0 turns wrapping
// off. An empty string gives one empty line, and a text ending in a line break gets an empty last
// line, so both count towards the height.
std::vector<TextLine> BreakLines(const ImFont* font, float size, const std::string& s, float wrapWidth) {
    std::vector<TextLine> lines;
    const float scale = size / font->FontSize;
    const char* p = s.data();
    const char* const end = p + s.size();
    auto add = [&](const char* b, const char* e) {
        while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) --e;
        // Trailing blanks were cut off above, so they do not push centred or right-aligned lines
        // to the left.
        lines.push_back({b, e, e > b ? font->CalcTextSizeA(size, FLT_MAX, 0, b, e).x : 0.0f});
    };
    for (;;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = nl ? nl : end;
        if (p == lineEnd) add(p, p);
        const char* q = p;
        while (q < lineEnd) {
            const char* brk = lineEnd;
            if (wrapWidth > 0) {
                brk = font->CalcWordWrapPositionA(scale, q, lineEnd, wrapWidth);
                // If the wrap position makes no progress, one whole character is taken. This keeps
                // the loop from running forever in a very narrow rectangle and never cuts a
                // multi-byte character apart.
                if (brk <= q) brk = std::min(lineEnd, q + Utf8Length(static_cast<unsigned char>(*q)));
            }
            add(q, brk);
            q = brk;
            // Blanks at a wrap point are swallowed so that the next line starts with a word.
            // Blanks at the start of the text or after a line break are kept.
            if (wrapWidth > 0)
                while (q < lineEnd && (*q == ' ' || *q == '\t')) ++q;
        }
        if (!nl) break;
        p = nl + 1;
    }
    return lines;
}

// Moves every vertex from index `from` to the end of the buffer. The caller notes the buffer size
// before it adds its vertices; the indices stay valid because only positions change.
void TransformVertices(ImDrawList& dl, int from, const Affine2& m) {
    for (int i = from; i < dl.VtxBuffer.Size; ++i) {
        ImDrawVert& v = dl.VtxBuffer[i];
        const Vec2 p = m.Apply({v.pos.x, v.pos.y});
        v.pos = {p.x, p.y};
    }
}

void SoftDot(ImDrawList& dl, ImVec2 c, float radius, ImU32 col, ImVec2 uvWhite) {
    constexpr int kSegments = 12;
    // The rim keeps the red, green and blue of the centre and drops only the alpha, so the blend
    // towards the edge does not shift in colour.
    const ImU32 rim = col & ~IM_COL32_A_MASK;
    // The reserved amounts must match what is written below: 12 triangles with 36 indices, and 13
    // vertices (the centre and 12 on the rim).
    dl.PrimReserve(kSegments * 3, kSegments + 1);
    // Read after PrimReserve, which may start a new vertex range, and before PrimWriteVtx, which
    // advances the counter.
    const ImDrawIdx base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
    dl.PrimWriteVtx(c, uvWhite, col);
    for (int i = 0; i < kSegments; ++i) {
        const float a = 2 * engine::kPi * static_cast<float>(i) / kSegments;
        dl.PrimWriteVtx({c.x + radius * std::cos(a), c.y + radius * std::sin(a)}, uvWhite, rim);
    }
    for (int i = 0; i < kSegments; ++i) {
        dl.PrimWriteIdx(base);
        dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
        // The modulo closes the circle: for the last segment, i = 11, it leads back to the first
        // rim vertex at base + 1.
        dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + (i + 1) % kSegments));
    }
}

// The shape of `image` as one quad, when it is a rounded rectangle (a circle is a rounded square)
// drawn whole in flat colour through a transform that keeps angles (turns, mirrors, one scale):
// then distances on screen are distances in the shape's own frame times one factor.
std::optional<gui::ShapeQuad> WholeShape(const Image& image, const RectF& local, const Affine2& toScreen) {
    // A partly filled image shows only a piece of its shape, which a single quad cannot describe.
    if (image.type == Image::Type::Filled && image.fillAmount < 1) return std::nullopt;
    // The images of the local x and y unit vectors; their lengths are the scales along the two
    // axes.
    const Vec2 ax{toScreen.a, toScreen.b}, ay{toScreen.c, toScreen.d};
    const float sx = Length(ax), sy = Length(ay);
    // Written as !(sx > 0) so that a NaN scale is refused along with zero. Both tolerances are
    // relative: scales of 2 and 2.0003 differ by more than 0.0002 and are refused. The dot product
    // tests that the axes are still at right angles.
    if (!(sx > 0) || !(sy > 0) || std::fabs(sx - sy) > 1e-4f * sx || std::fabs(Dot(ax, ay)) > 1e-4f * sx * sy) return std::nullopt;
    gui::ShapeQuad q;
    q.centre = toScreen.Apply(local.center());
    q.axisX = ax * (1 / sx);
    q.axisY = ay * (1 / sy);
    // In screen pixels: a rectangle of 100 by 40 at scale 2 has a half size of 100 by 40.
    q.halfSize = local.size() * (0.5f * sx);
    const float shorter = std::min(q.halfSize.x, q.halfSize.y);
    switch (image.shape) {
        case Shape::Rectangle: q.cornerRadius = 0; break;
        // A corner cannot be rounder than half the shorter side: with that half size of 100 by 40,
        // a radius of 30 scales to 60 and is cut to 40.
        case Shape::RoundedRectangle: q.cornerRadius = std::clamp(image.cornerRadius * sx, 0.0f, shorter); break;
        case Shape::Ellipse:
            // Only a circle can be written as a rounded square; a longer ellipse goes back to the
            // polygon path.
            if (std::fabs(q.halfSize.x - q.halfSize.y) > 1e-3f * shorter) return std::nullopt;
            q.cornerRadius = shorter;
            break;
    }
    q.outlineWidth = std::max(image.outlineWidth, 0.0f) * sx;
    return q;
}

// Draws the whole texture on an upright square of side 2 * radius; the particle's position and
// size follow a transform, but the picture does not turn with it.
void TexturedQuad(ImDrawList& dl, void* texture, ImVec2 c, float radius, ImU32 col) {
    dl.AddImage(static_cast<ImTextureID>(texture), {c.x - radius, c.y - radius}, {c.x + radius, c.y + radius}, {0, 0},
                {1, 1}, col);
}

}  // namespace

// Layout has to come first, so that the items are drawn at their current places. World particles
// are added before the items and therefore lie underneath the whole screen UI. The items are
// painted in list order, later ones on top.
void UiSystem::DrawGui(ImDrawList& dl) {
    UpdateLayout();
    DrawWorldParticles(dl);
    for (const Item& item : m_items) {
        if (!item.object) continue;
        if (item.clipped) {
            // Nothing of the item can show. Leaving before the push keeps PushClipRect and
            // PopClipRect paired.
            if (item.clip.empty()) continue;
            // The last argument intersects the mask with the clip rectangle already in force
            // instead of replacing it.
            dl.PushClipRect(Im(item.clip.min), Im(item.clip.max), true);
        }
        DrawItem(dl, item);
        if (item.clipped) dl.PopClipRect();
    }
}

// An item with an emitter is handled as particles alone, and its graphic is not looked at even
// when the emitter is disabled. A graphic that is neither an Image nor a Text draws nothing.
void UiSystem::DrawItem(ImDrawList& dl, const Item& item) {
    if (item.alpha <= 0.001f) return;
    if (const ParticleEmitter* e = item.emitter.get()) {
        if (e->isActiveAndEnabled()) DrawParticles(dl, item, *e);
        return;
    }
    const Graphic* g = item.graphic.get();
    if (!g || !g->isActiveAndEnabled()) return;
    if (const Image* image = dynamic_cast<const Image*>(g))
        DrawImage(dl, item, *image);
    else if (const Text* text = dynamic_cast<const Text*>(g))
        DrawText(dl, item, *text);
}

// Tries the single shape quad first; textured, partly filled, skewed or unevenly scaled images go
// on to the polygon path, which draws the fill and then the outline over it.
void UiSystem::DrawImage(ImDrawList& dl, const Item& item, const Image& image) {
    const engine::Color color = image.DrawColor();
    const float alpha = color.a * item.alpha;
    // The texture coordinates further down divide by this rectangle's size.
    if (item.local.empty()) return;
    // A clear fill still draws its outline (ring-shaped buttons are made that way).
    if (alpha <= 0.001f && image.outlineWidth <= 0) return;
    const ImU32 col = ToU32(color, item.alpha);

    // A texture set directly wins over `spriteName`. If the lookup finds nothing, the image is
    // drawn in flat colour.
    Sprite sprite{image.texture, image.uvMin, image.uvMax};
    if (!sprite.texture && !image.spriteName.empty() && m_sprites)
        if (std::optional<Sprite> s = m_sprites(image.spriteName)) sprite = *s;

    const engine::Color oc = image.outlineColor;
    // The outline fades with the renderer alpha, the tint and the item, but does not take the
    // alpha of the image's own `color`, so it stays visible around a clear fill.
    const ImU32 outlineCol = ToU32({oc.r, oc.g, oc.b, oc.a * image.rendererColor().a * image.tint().a}, item.alpha);
    if (!sprite.texture && quadShapes)
        if (std::optional<gui::ShapeQuad> q = WholeShape(image, item.local, item.toScreen)) {
            q->fill = alpha <= 0.001f ? 0 : col;
            q->outline = q->outlineWidth > 0 ? outlineCol : 0;
            // With neither fill nor outline visible, no quad is added, yet the image counts as
            // done.
            if ((q->fill & IM_COL32_A_MASK) || (q->outline & IM_COL32_A_MASK)) gui::AddShape(dl, *q);
            return;
        }

    // The fill and the outline share this segment count, so that their curves run along the same
    // points.
    const int segments = ArcSegments(item.local, image.shape, image.cornerRadius, item.toScreen.UniformScale(), image.outlineWidth);
    const std::vector<Polygon> region = image.DrawnRegion(item.local, segments);
    // A negative determinant means the transform mirrors the image.
    const bool flipped = item.toScreen.Determinant() < 0;
    std::vector<ImVec2> pts;
    for (const Polygon& poly : region) {
        pts.clear();
        for (const Vec2& p : poly) pts.push_back(Im(item.toScreen.Apply(p)));
        // Anti-aliased filling wants clockwise points on screen; a mirrored transform reverses them.
        if (flipped) std::reverse(pts.begin(), pts.end());
        const int n = static_cast<int>(pts.size());
        // Skips only this piece of the fill; the outline below is still drawn.
        if (n < 3 || alpha <= 0.001f) continue;
        if (!sprite.texture) {
            dl.AddConvexPolyFilled(pts.data(), n, col);
            continue;
        }
        dl.PushTextureID(static_cast<ImTextureID>(sprite.texture));
        dl.PrimReserve((n - 2) * 3, n);
        // Taken after the texture change and the reservation, as both can affect the running
        // vertex index.
        const ImDrawIdx base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
        const Vec2 size = item.local.size();
        for (int i = 0; i < n; ++i) {
            // `pts` was reversed for a mirrored image but `poly` was not, so the index is turned
            // round here: with four points, pts[0] belongs to poly[3].
            const Vec2 lp = poly[flipped ? n - 1 - i : i];
            // Position within the rectangle as a fraction: in one from x = 10 to 110, the point 35
            // gives 0.25, which a sprite spanning 0.5 to 1 maps to 0.625. A partial fill therefore
            // cuts the picture and does not squeeze it.
            const Vec2 u{(lp.x - item.local.min.x) / size.x, (lp.y - item.local.min.y) / size.y};
            const Vec2 uv = sprite.uvMin + Mul(sprite.uvMax - sprite.uvMin, u);
            dl.PrimWriteVtx(pts[i], Im(uv), col);
        }
        // A fan around the first point, which works because the pieces are convex: four points
        // give the triangles 0-1-2 and 0-2-3.
        for (int i = 1; i + 1 < n; ++i) {
            dl.PrimWriteIdx(base);
            dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
            dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
        }
        dl.PopTextureID();
    }

    // The outline follows the full shape, also when the fill covers only part of it.
    if (image.outlineWidth > 0) {
        const Polygon outline = ShapeOutline(item.local, image.shape, image.cornerRadius, segments);
        pts.clear();
        for (const Vec2& p : outline) pts.push_back(Im(item.toScreen.Apply(p)));
        if (pts.size() >= 3)
            dl.AddPolyline(pts.data(), static_cast<int>(pts.size()), outlineCol, ImDrawFlags_Closed,
                           image.outlineWidth * item.toScreen.UniformScale());
    }
}

// Chooses a font and size, breaks the text into lines, places the block by its alignment and draws
// it once or, with a shadow, twice. Layout is done in the rectangle's own units; `pixelScale`
// converts to screen pixels.
void UiSystem::DrawText(ImDrawList& dl, const Item& item, const Text& text) {
    if (text.text.empty()) return;
    const engine::Color color = text.DrawColor();
    if (color.a * item.alpha <= 0.001f) return;
    const float pixelScale = item.toScreen.UniformScale();
    // The scale is a divisor further down.
    if (pixelScale <= 0) return;

    const RectF& r = item.local;
    // At least 1, because BreakLines takes 0 as no wrapping.
    const float wrapWidth = text.wrap ? std::max(1.0f, r.width()) : 0.0f;
    float size = std::max(1.0f, text.fontSize);
    bool fakeBold = false;
    // The face is chosen by its size on screen: 24 units at a scale of 1.5 ask for a 36 pixel
    // font.
    const ImFont* font = PickFont(size * pixelScale, text.bold, text.text, fakeBold);
    std::vector<TextLine> lines;
    if (text.bestFit) {
        // Accepts minSize and maxSize in either order and never goes below 1.
        const float hi = std::max(text.minSize, text.maxSize), lo = std::max(1.0f, std::min(text.minSize, text.maxSize));
        for (size = hi;; size -= 1) {
            // Sizes fall in steps of 1 and end exactly on the lower limit: from 40 down to 10.5
            // the last ones tried are 11 and 10.5. The lower limit is used even if the text does
            // not fit.
            if (size < lo) size = lo;
            lines = BreakLines(font, size, text.text, wrapWidth);
            const float height = static_cast<float>(lines.size()) * size * text.lineSpacing;
            // The small allowance keeps rounding errors from rejecting a size that fits exactly.
            const bool fits = height <= r.height() + 0.01f &&
                              std::all_of(lines.begin(), lines.end(), [&](const TextLine& l) { return l.width <= r.width() + 0.01f; });
            if (fits || size <= lo) break;
        }
        // The size found may call for another face than the one measured with. Its glyph widths
        // can differ, so the lines are broken again below.
        font = PickFont(size * pixelScale, text.bold, text.text, fakeBold);
    }
    lines = BreakLines(font, size, text.text, wrapWidth);

    const Vec2 align = AlignmentFactors(text.alignment);
    const float lineHeight = size * text.lineSpacing;
    // The last line takes the font's own height, so single lines centre exactly.
    const float blockHeight = lines.empty() ? 0 : lineHeight * static_cast<float>(lines.size() - 1) + size;
    // Three lines of size 20 with spacing 1.5 make a block of 2 * 30 + 20 = 80; centred in a
    // height of 100 it starts 10 below the top.
    const float top = r.min.y + (r.height() - blockHeight) * align.y;

    const bool straight = item.toScreen.AxisAligned();
    // The straight path hands the clip rectangle to RenderText in screen pixels. The rotated path
    // writes its glyphs in the rectangle's own space first, where that rectangle means nothing, so
    // it passes an unlimited one.
    const ImVec2 cmin = dl.GetClipRectMin(), cmax = dl.GetClipRectMax();
    const ImVec4 screenClip{cmin.x, cmin.y, cmax.x, cmax.y};
    const ImVec4 noClip{-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};

    auto pass = [&](Vec2 offset, ImU32 col) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TextLine& l = lines[i];
            // An empty line draws nothing but still takes up its height through `i`.
            if (l.begin == l.end) continue;
            const Vec2 at{r.min.x + (r.width() - l.width) * align.x + offset.x, top + lineHeight * static_cast<float>(i) + offset.y};
            const int strokes = fakeBold ? 2 : 1;
            // The offset is divided by the scale to come out as one screen pixel: at scale 2 it is
            // 0.5 units.
            for (int s = 0; s < strokes; ++s) {
                // A doubled stroke one pixel to the right stands in for a missing bold face.
                const float nudge = static_cast<float>(s) / pixelScale;
                if (straight) {
                    const Vec2 p = item.toScreen.Apply({at.x + nudge, at.y});
                    font->RenderText(&dl, size * pixelScale, Im(p), col, screenClip, l.begin, l.end);
                } else {
                    // Must be read before RenderText, so that just the new glyphs are transformed.
                    const int from = dl.VtxBuffer.Size;
                    font->RenderText(&dl, size, {at.x + nudge, at.y}, col, noClip, l.begin, l.end);
                    TransformVertices(dl, from, item.toScreen);
                }
            }
        }
    };
    // Drawn first so that it lies under the text; its alpha is multiplied by the text's own, which
    // makes the two fade together.
    if (text.shadow) {
        const engine::Color sc = text.shadowColor;
        pass(text.shadowOffset, ToU32({sc.r, sc.g, sc.b, sc.a * color.a}, item.alpha));
    }
    pass({0, 0}, ToU32(color, item.alpha));
}

void UiSystem::DrawParticles(ImDrawList& dl, const Item& item, const ParticleEmitter& emitter) {
    const float pixelScale = item.toScreen.UniformScale();
    const ImVec2 uvWhite = ImGui::GetFontTexUvWhitePixel();
    for (const ParticleEmitter::Particle& p : emitter.particles()) {
        const engine::Color c = emitter.ColorOf(p);
        const float alpha = c.a * item.alpha;
        if (alpha <= 0.002f) continue;
        // Emitter space has +y up and its origin at the rect's pivot; the rect's space has +y down.
        const Vec2 at = item.toScreen.Apply(Vec2{p.position.x, -p.position.y});
        // SizeOf gives a diameter: 8 units at scale 2 make a radius of 8 pixels.
        const float radius = emitter.SizeOf(p) * 0.5f * pixelScale;
        if (radius <= 0.05f) continue;
        if (emitter.texture)
            TexturedQuad(dl, emitter.texture, Im(at), radius, ToU32(c, item.alpha));
        else
            SoftDot(dl, Im(at), radius, ToU32(c, item.alpha), uvWhite);
    }
}

void UiSystem::DrawWorldParticles(ImDrawList& dl) {
    // Without a projection there is no way to place world positions on the screen.
    if (!m_projection) return;
    const ImVec2 uvWhite = ImGui::GetFontTexUvWhitePixel();
    const ImVec2 cmin = dl.GetClipRectMin(), cmax = dl.GetClipRectMax();
    // These particles belong to no canvas item, so neither item opacity nor masks apply to them;
    // they are drawn with their own alpha and the draw list's current clip rectangle.
    for (const auto& h : m_emitters) {
        const ParticleEmitter* e = h.get();
        if (!e || !e->isActiveAndEnabled() || e->resolvedSpace() != ParticleEmitter::Space::World) continue;
        for (const ParticleEmitter::Particle& p : e->particles()) {
            const engine::Color c = e->ColorOf(p);
            if (c.a <= 0.002f) continue;
            const std::optional<ProjectedPoint> at = m_projection(e->WorldPosition(p));
            // A point without a projected position is skipped.
            if (!at) continue;
            // The scale is taken at each particle's own point, so size can vary with its place in
            // the world.
            const float radius = e->SizeOf(p) * 0.5f * at->pixelsPerUnit;
            if (radius <= 0.05f) continue;
            // Leaves out dots that lie wholly outside the clip rectangle, which saves their
            // vertices.
            if (at->screen.x + radius < cmin.x || at->screen.y + radius < cmin.y || at->screen.x - radius > cmax.x ||
                at->screen.y - radius > cmax.y)
                continue;
            if (e->texture)
                TexturedQuad(dl, e->texture, Im(at->screen), radius, ToU32(c, 1));
            else
                SoftDot(dl, Im(at->screen), radius, ToU32(c, 1), uvWhite);
        }
    }
}

}  // namespace ui
