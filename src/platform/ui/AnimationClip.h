#pragma once
// Keyframed animation of screen objects: curves of single values and clips that bind curves to
// properties of an object and its descendants.
//
// Supported properties: the Rect's anchored position and size, the Transform's scale and rotation
// about z, a Graphic's colour channels, an Image's fill amount, a CanvasGroup's alpha, and the
// object's active flag (on at 0.5 and above). A track whose object or component is missing is
// skipped.

#include <memory>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace ui {

struct Keyframe {
    float time = 0;
    float value = 0;
};

class Curve {
public:
    enum class Interpolation { Linear, Constant, Smooth };  // Smooth eases in and out at every key

    std::vector<Keyframe> keys;  // in time order
    Interpolation interpolation = Interpolation::Linear;

    Curve() = default;
    Curve(std::vector<Keyframe> k, Interpolation i = Interpolation::Linear) : keys(std::move(k)), interpolation(i) {}
    static Curve Constant(float value) { return Curve({{0, value}}); }
    static Curve Line(float t0, float v0, float t1, float v1) { return Curve({{t0, v0}, {t1, v1}}); }

    // Holds the first and last values outside the keys; 0 without keys.
    float Evaluate(float time) const;
    float duration() const { return keys.empty() ? 0 : keys.back().time; }
};

enum class AnimatedProperty {
    PositionX, PositionY,   // Rect.anchoredPosition
    SizeX, SizeY,           // Rect.sizeDelta
    ScaleX, ScaleY,         // Transform local scale
    RotationZ,              // Transform local rotation about z, degrees
    ColorR, ColorG, ColorB, ColorA,  // Graphic.color
    FillAmount,             // Image.fillAmount
    GroupAlpha,             // CanvasGroup.alpha
    Active,                 // GameObject active flag
};

struct AnimationTrack {
    std::string path;  // from the animated object: "" itself, "Child/Grandchild" below it
    AnimatedProperty property = AnimatedProperty::PositionX;
    Curve curve;
};

class AnimationClip {
public:
    std::string name;
    bool loop = false;
    // Seconds; when negative the clip ends with its last key.
    float length = -1;
    std::vector<AnimationTrack> tracks;

    AnimationClip() = default;
    explicit AnimationClip(std::string n, bool looping = false) : name(std::move(n)), loop(looping) {}

    AnimationClip& Add(std::string path, AnimatedProperty property, Curve curve) {
        tracks.push_back({std::move(path), property, std::move(curve)});
        return *this;
    }
    float Length() const;
    // Applies every track at `time` seconds (not wrapped: the caller loops or clamps).
    void Sample(engine::GameObject& root, float time) const;
};

using ClipPtr = std::shared_ptr<const AnimationClip>;

}  // namespace ui
