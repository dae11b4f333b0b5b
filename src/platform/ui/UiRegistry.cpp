/*
 * Connects component names in JSON object trees with the C++ types and copies JSON members into
 * their fields. RegisterUiComponents gives the registry a reader for each name that has settings;
 * a reader receives the component and the Fields of its JSON. Enums go through name tables, and
 * nested lists go through ForEachObject, which wraps each entry in a Sub. The helpers here leave a
 * value alone when its key is missing, so the component's own default stands. A wrong value is
 * reported with its path and reading goes on, so one run can report several problems.
 */
#include "platform/ui/UiRegistry.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/engine/ObjectData.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ParticleEmitter.h"
#include "platform/ui/Rect.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

namespace ui {

namespace {

using engine::Fields;
using engine::Json;

// Works on Fields and Sub alike, as it needs just Has, json and Problem. A missing key or an
// unknown name leaves `out` as it was, but only the unknown name is reported.
template <class S, class E, std::size_t N>
void GetEnum(const S& f, const std::string& key, E& out, const std::pair<const char*, E> (&names)[N]) {
    if (!f.Has(key)) return;
    const Json& j = f.json()[key];
    // A value that is not a string falls through to the same message as an unknown name. The
    // comparison is exact, including upper and lower case.
    if (j.is_string())
        for (const auto& [name, value] : names)
            if (j.get<std::string>() == name) {
                out = value;
                return;
            }
    std::string choices;
    // Lists the accepted spellings, for example "expected one of Simple, Filled".
    for (const auto& n : names) choices += (choices.empty() ? "" : ", ") + std::string(n.first);
    f.Problem(key, "expected one of " + choices);
}

// The strings in these tables are the spellings that JSON files use, so renaming one breaks
// existing files. A new enum value cannot be chosen from JSON until it has an entry here. This
// table serves both the text alignment and the child alignment of layout groups.
constexpr std::pair<const char*, TextAnchor> kAnchors[] = {
    {"UpperLeft", TextAnchor::UpperLeft},       {"UpperCenter", TextAnchor::UpperCenter},
    {"UpperRight", TextAnchor::UpperRight},     {"MiddleLeft", TextAnchor::MiddleLeft},
    {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
    {"LowerLeft", TextAnchor::LowerLeft},       {"LowerCenter", TextAnchor::LowerCenter},
    {"LowerRight", TextAnchor::LowerRight},
};
constexpr std::pair<const char*, Shape> kShapes[] = {
    {"Rectangle", Shape::Rectangle}, {"RoundedRectangle", Shape::RoundedRectangle}, {"Ellipse", Shape::Ellipse}};
constexpr std::pair<const char*, Image::Type> kImageTypes[] = {{"Simple", Image::Type::Simple}, {"Filled", Image::Type::Filled}};
constexpr std::pair<const char*, FillMethod> kFillMethods[] = {
    {"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical}, {"Radial90", FillMethod::Radial90},
    {"Radial180", FillMethod::Radial180},   {"Radial360", FillMethod::Radial360}};
constexpr std::pair<const char*, Canvas::ScaleMode> kScaleModes[] = {
    {"ConstantPixelSize", Canvas::ScaleMode::ConstantPixelSize}, {"ScaleWithScreenSize", Canvas::ScaleMode::ScaleWithScreenSize},
    {"ShrinkToFit", Canvas::ScaleMode::ShrinkToFit}};
constexpr std::pair<const char*, ScrollRect::MovementType> kMovement[] = {
    {"Unrestricted", ScrollRect::MovementType::Unrestricted},
    {"Elastic", ScrollRect::MovementType::Elastic},
    {"Clamped", ScrollRect::MovementType::Clamped}};
constexpr std::pair<const char*, GridLayout::Corner> kCorners[] = {{"UpperLeft", GridLayout::Corner::UpperLeft},
                                                                   {"UpperRight", GridLayout::Corner::UpperRight},
                                                                   {"LowerLeft", GridLayout::Corner::LowerLeft},
                                                                   {"LowerRight", GridLayout::Corner::LowerRight}};
constexpr std::pair<const char*, GridLayout::Axis> kAxes[] = {{"Horizontal", GridLayout::Axis::Horizontal},
                                                              {"Vertical", GridLayout::Axis::Vertical}};
constexpr std::pair<const char*, GridLayout::Constraint> kConstraints[] = {
    {"Flexible", GridLayout::Constraint::Flexible},
    {"FixedColumnCount", GridLayout::Constraint::FixedColumnCount},
    {"FixedRowCount", GridLayout::Constraint::FixedRowCount}};
constexpr std::pair<const char*, ParticleEmitter::Space> kSpaces[] = {{"Auto", ParticleEmitter::Space::Auto},
                                                                      {"Screen", ParticleEmitter::Space::Screen},
                                                                      {"World", ParticleEmitter::Space::World}};
constexpr std::pair<const char*, ParticleEmitter::SimulationSpace> kSimSpaces[] = {
    {"Local", ParticleEmitter::SimulationSpace::Local}, {"World", ParticleEmitter::SimulationSpace::World}};
// The names a track's "property" member can take.
constexpr std::pair<const char*, AnimatedProperty> kProperties[] = {
    {"PositionX", AnimatedProperty::PositionX}, {"PositionY", AnimatedProperty::PositionY},
    {"SizeX", AnimatedProperty::SizeX},         {"SizeY", AnimatedProperty::SizeY},
    {"ScaleX", AnimatedProperty::ScaleX},       {"ScaleY", AnimatedProperty::ScaleY},
    {"RotationZ", AnimatedProperty::RotationZ}, {"ColorR", AnimatedProperty::ColorR},
    {"ColorG", AnimatedProperty::ColorG},       {"ColorB", AnimatedProperty::ColorB},
    {"ColorA", AnimatedProperty::ColorA},       {"FillAmount", AnimatedProperty::FillAmount},
    {"GroupAlpha", AnimatedProperty::GroupAlpha}, {"Active", AnimatedProperty::Active}};
constexpr std::pair<const char*, Curve::Interpolation> kInterpolations[] = {
    {"Linear", Curve::Interpolation::Linear},
    {"Constant", Curve::Interpolation::Constant},
    {"Smooth", Curve::Interpolation::Smooth}};
constexpr std::pair<const char*, Animator::ParameterType> kParamTypes[] = {{"Float", Animator::ParameterType::Float},
                                                                           {"Int", Animator::ParameterType::Int},
                                                                           {"Bool", Animator::ParameterType::Bool},
                                                                           {"Trigger", Animator::ParameterType::Trigger}};
constexpr std::pair<const char*, Animator::Condition::Mode> kModes[] = {
    {"If", Animator::Condition::Mode::If},         {"IfNot", Animator::Condition::Mode::IfNot},
    {"Greater", Animator::Condition::Mode::Greater}, {"Less", Animator::Condition::Mode::Less},
    {"Equals", Animator::Condition::Mode::Equals},   {"NotEqual", Animator::Condition::Mode::NotEqual}};

// A member object inside a component's JSON (an animator state, a burst). Problems are reported
// through the component's Fields, so they name the file and the full member path.
class Sub {
public:
    // Keeps references to the Fields and the JSON value and owns just the prefix, so a Sub must
    // not outlive the reading of its component.
    Sub(const Fields& outer, std::string prefix, const Json& j) : m_outer(outer), m_prefix(std::move(prefix)), m_json(j) {}
    // The Get functions below ask this first, because operator[] on a constant JSON object
    // requires the member to exist.
    bool Has(const std::string& key) const { return m_json.contains(key); }
    const Json& json() const { return m_json; }
    // Puts the path together, for example "states[1].tracks[0].property".
    void Problem(const std::string& key, const std::string& what) const { m_outer.Problem(m_prefix + "." + key, what); }
    const Fields& outer() const { return m_outer; }
    const std::string& prefix() const { return m_prefix; }

    void Get(const std::string& key, float& out) const {
        if (!Has(key)) return;
        if (m_json[key].is_number()) out = m_json[key].get<float>();
        else Problem(key, "expected a number");
    }
    // Only whole numbers pass: 2.5 is reported and not rounded, and `out` keeps its value.
    void Get(const std::string& key, int& out) const {
        if (!Has(key)) return;
        if (m_json[key].is_number_integer()) out = m_json[key].get<int>();
        else Problem(key, "expected a whole number");
    }
    void Get(const std::string& key, bool& out) const {
        if (!Has(key)) return;
        if (m_json[key].is_boolean()) out = m_json[key].get<bool>();
        else Problem(key, "expected true or false");
    }
    void Get(const std::string& key, std::string& out) const {
        if (!Has(key)) return;
        if (m_json[key].is_string()) out = m_json[key].get<std::string>();
        else Problem(key, "expected a text");
    }
    // Needs three or four numbers; with three, alpha becomes 1. Anything else is reported and
    // leaves `out` unchanged, so a colour is never half read.
    void Get(const std::string& key, engine::Color& out) const {
        if (!Has(key)) return;
        const Json& v = m_json[key];
        const bool ok = v.is_array() && (v.size() == 3 || v.size() == 4) &&
                        std::all_of(v.begin(), v.end(), [](const Json& x) { return x.is_number(); });
        if (!ok) return Problem(key, "expected [r, g, b] or [r, g, b, a]");
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
    }

private:
    const Fields& m_outer;
    std::string m_prefix;
    const Json& m_json;
};

// Calls `each` with a Sub for every object in the array member `key` of `src`.
template <class S, class F>
void ForEachObject(const S& src, const std::string& key, F&& each) {
    // A missing list is the same as an empty one.
    if (!src.Has(key)) return;
    const Json& arr = src.json()[key];
    if (!arr.is_array()) return src.Problem(key, "expected a list of objects");
    for (std::size_t i = 0; i < arr.size(); ++i) {
        // The index is the position in the file, counting rejected entries too, so a message
        // points at the right entry.
        const std::string name = key + "[" + std::to_string(i) + "]";
        if (!arr[i].is_object()) {
            src.Problem(name, "expected an object");
            continue;
        }
        // Fields has no outer or prefix, so the two cases are separated at compile time. A nested
        // Sub is attached to the same outermost Fields with a longer prefix, which keeps the path
        // complete at any depth. The Sub is a temporary and lives only during the call of `each`.
        if constexpr (std::is_same_v<S, Fields>)
            each(Sub(src, name, arr[i]));
        else
            each(Sub(src.outer(), src.prefix() + "." + name, arr[i]));
    }
}

// The members that Image and Text share through their base class.
void ReadGraphic(Graphic& g, const Fields& f) {
    f.Get("color", g.color);
    f.Get("raycastTarget", g.raycastTarget);
}

// Reads "interpolation" and "keys" from one object. Tracks use it for their own object, and the
// emitter for its size curve.
Curve ReadCurve(const Sub& f) {
    Curve c;
    GetEnum(f, "interpolation", c.interpolation, kInterpolations);
    // Without keys the curve is returned empty, but with the interpolation that was read.
    if (!f.Has("keys")) return c;
    const Json& keys = f.json()["keys"];
    bool ok = keys.is_array();
    if (ok)
        for (const Json& k : keys) {
            // Each key must be a pair of exactly two numbers.
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number()) {
                ok = false;
                break;
            }
            c.keys.push_back({k[0].get<float>(), k[1].get<float>()});
        }
    if (!ok) {
        f.Problem("keys", "expected a list of [time, value]");
        // One bad key discards the whole list, so no curve is built from the part in front of it.
        c.keys.clear();
    }
    // Keys may be written in any order. Those with equal times keep their order from the file:
    // [[1,5],[0,0],[1,8]] becomes (0,0), (1,5), (1,8), so a jump can be written as two keys at one
    // time.
    std::stable_sort(c.keys.begin(), c.keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    return c;
}

// Adds the parameters first, then the states, then sets the default state, and adds the
// transitions last, so names are referred to only after the things they name have been added.
void ReadAnimator(Animator& a, const Fields& f) {
    f.Get("speed", a.speed);
    bool unscaled = false;
    f.Get("unscaledTime", unscaled);
    // Assigned in either case: without "unscaledTime" the mode becomes Normal, whatever it was
    // before.
    a.updateMode = unscaled ? Animator::UpdateMode::UnscaledTime : Animator::UpdateMode::Normal;
    ForEachObject(f, "parameters", [&](const Sub& p) {
        std::string name;
        p.Get("name", name);
        // A parameter without a "kind" is a Bool.
        Animator::ParameterType type = Animator::ParameterType::Bool;
        GetEnum(p, "kind", type, kParamTypes);
        float def = 0;
        // Default values are handed over as floats, so true and false become 1 and 0 here.
        // Everything else goes to the number reader, which reports what is not a number.
        if (p.Has("default") && p.json()["default"].is_boolean())
            def = p.json()["default"].get<bool>() ? 1.0f : 0.0f;
        else
            p.Get("default", def);
        if (name.empty())
            p.Problem("name", "a parameter needs a name");
        else
            a.AddParameter(name, type, def);
    });
    ForEachObject(f, "states", [&](const Sub& s) {
        // Each state gets a clip of its own. The state has no separate name: "name" is stored in
        // the clip and used for both.
        auto clip = std::make_shared<AnimationClip>();
        s.Get("name", clip->name);
        s.Get("loop", clip->loop);
        s.Get("length", clip->length);
        float speed = 1;
        s.Get("speed", speed);
        ForEachObject(s, "tracks", [&](const Sub& t) {
            AnimationTrack track;
            t.Get("path", track.path);
            // GetEnum passes silently over a missing key, so the absence is reported here. The
            // track is still added, with the property that AnimationTrack starts with.
            if (!t.Has("property")) t.Problem("property", "a track needs a property");
            GetEnum(t, "property", track.property, kProperties);
            track.curve = ReadCurve(t);
            clip->tracks.push_back(std::move(track));
        });
        // Checked after the tracks are read, so that their problems are reported as well; a state
        // without a name is then dropped.
        if (clip->name.empty()) return s.Problem("name", "a state needs a name");
        // Copied before the call: with `clip` moved in the same argument list, reading its name
        // there could meet an emptied pointer.
        std::string name = clip->name;
        a.AddState(std::move(name), std::move(clip), speed);
    });
    std::string defaultState;
    f.Get("defaultState", defaultState);
    // Without the member, SetDefaultState is not called and the animator's own choice stands.
    if (!defaultState.empty()) a.SetDefaultState(defaultState);
    ForEachObject(f, "transitions", [&](const Sub& t) {
        Animator::Transition tr;
        // Only "to" is required. A missing "from" leaves the value a Transition starts with and is
        // not reported.
        t.Get("from", tr.from);
        t.Get("to", tr.to);
        t.Get("hasExitTime", tr.hasExitTime);
        t.Get("exitTime", tr.exitTime);
        ForEachObject(t, "conditions", [&](const Sub& c) {
            Animator::Condition cond;
            GetEnum(c, "mode", cond.mode, kModes);
            c.Get("parameter", cond.parameter);
            c.Get("threshold", cond.threshold);
            // Conditions are added in file order, and one with problems is kept with its defaults
            // for the members that failed.
            tr.conditions.push_back(std::move(cond));
        });
        if (tr.to.empty()) return t.Problem("to", "a transition needs a target state");
        a.AddTransition(std::move(tr));
    });
}

void ReadEmitter(ParticleEmitter& p, const Fields& f) {
    // Accepts one number or a pair: 3 gives min = max = 3, and [1, 3] gives 1 to 3.
    auto range = [&](const std::string& key, ParticleEmitter::Range& r) {
        if (!f.Has(key)) return;
        if (f.json()[key].is_number()) {
            r.min = r.max = f.json()[key].get<float>();
            return;
        }
        // Starts from the present range, so whatever Get does not write stays as it was.
        engine::Vec2 v{r.min, r.max};
        f.Get(key, v);
        r = {v.x, v.y};
    };
    GetEnum(f, "space", p.space, kSpaces);
    GetEnum(f, "simulationSpace", p.simulationSpace, kSimSpaces);
    f.Get("playOnAwake", p.playOnAwake);
    f.Get("looping", p.looping);
    f.Get("duration", p.duration);
    f.Get("useUnscaledTime", p.useUnscaledTime);
    range("startLifetime", p.startLifetime);
    range("startSpeed", p.startSpeed);
    range("startSize", p.startSize);
    f.Get("startColor", p.startColor);
    // The order of these lines matters: the second colour first copies the one just read and is
    // then replaced if given. A file with only "startColor" thus gets a single colour and not a
    // mix with the default.
    p.startColor2 = p.startColor;
    f.Get("startColor2", p.startColor2);
    f.Get("gravity", p.gravity);
    f.Get("maxParticles", p.maxParticles);
    f.Get("rateOverTime", p.emission.rateOverTime);
    f.Get("emissionEnabled", p.emission.enabled);
    // Bursts are added to those the emitter already has; they do not replace them.
    ForEachObject(f, "bursts", [&](const Sub& b) {
        ParticleEmitter::Burst burst;
        b.Get("time", burst.time);
        b.Get("count", burst.count);
        b.Get("cycles", burst.cycles);
        b.Get("interval", burst.interval);
        p.emission.bursts.push_back(burst);
    });
    f.Get("direction", p.shape.direction);
    f.Get("spreadAngle", p.shape.spreadAngle);
    f.Get("radius", p.shape.radius);
    // Colour keys are added in the order of the file.
    ForEachObject(f, "colorOverLifetime", [&](const Sub& k) {
        ParticleEmitter::GradientKey key;
        k.Get("time", key.time);
        k.Get("color", key.color);
        p.colorOverLifetime.push_back(key);
    });
    if (f.Has("sizeOverLifetime")) {
        // Checked here because ReadCurve looks up members by name and needs an object. The prefix
        // makes its messages read "sizeOverLifetime.keys".
        if (f.json()["sizeOverLifetime"].is_object())
            p.sizeOverLifetime = ReadCurve(Sub(f, "sizeOverLifetime", f.json()["sizeOverLifetime"]));
        else
            f.Problem("sizeOverLifetime", "expected an object with \"keys\"");
    }
}

}  // namespace

// The strings are the component names used in JSON. The readers capture nothing from this function
// by reference, so the registry can go on calling them after it has returned.
void RegisterUiComponents(engine::ComponentRegistry& r) {
    r.Register<Canvas>("Canvas", [](Canvas& c, const Fields& f) {
        GetEnum(f, "scaleMode", c.scaleMode, kScaleModes);
        f.Get("referenceResolution", c.referenceResolution);
        f.Get("matchWidthOrHeight", c.matchWidthOrHeight);
        f.Get("scaleFactor", c.scaleFactor);
        f.Get("sortOrder", c.sortOrder);
        f.Get("receivesEvents", c.receivesEvents);
    });
    r.Register<Rect>("Rect", [](Rect& c, const Fields& f) {
        f.Get("anchorMin", c.anchorMin);
        f.Get("anchorMax", c.anchorMax);
        f.Get("pivot", c.pivot);
        f.Get("anchoredPosition", c.anchoredPosition);
        f.Get("sizeDelta", c.sizeDelta);
        bool stretch = false;
        f.Get("stretch", stretch);
        // Comes after the anchor members and before the offsets: Stretch can override what was
        // read above, while explicit offsets still have the last word.
        if (stretch) c.Stretch();
        if (f.Has("offsetMin") || f.Has("offsetMax")) {
            // Both offsets are set together, so the one missing from the file is filled with its
            // current value. Reading them after anchors, pivot and size makes those current values
            // reflect the rest of the file.
            engine::Vec2 mn = c.offsetMin(), mx = c.offsetMax();
            f.Get("offsetMin", mn);
            f.Get("offsetMax", mx);
            c.SetOffsets(mn, mx);
        }
    });
    // Has no settings, so it is registered without a reader.
    r.Register<RectMask>("RectMask");
    r.Register<Image>("Image", [](Image& c, const Fields& f) {
        ReadGraphic(c, f);
        f.Get("spriteName", c.spriteName);
        f.Get("uvMin", c.uvMin);
        f.Get("uvMax", c.uvMax);
        GetEnum(f, "shape", c.shape, kShapes);
        f.Get("cornerRadius", c.cornerRadius);
        f.Get("outlineWidth", c.outlineWidth);
        f.Get("outlineColor", c.outlineColor);
        // The JSON member is called "imageType", though the field is `type`.
        GetEnum(f, "imageType", c.type, kImageTypes);
        GetEnum(f, "fillMethod", c.fillMethod, kFillMethods);
        f.Get("fillOrigin", c.fillOrigin);
        f.Get("fillAmount", c.fillAmount);
        f.Get("fillClockwise", c.fillClockwise);
    });
    r.Register<Text>("Text", [](Text& c, const Fields& f) {
        ReadGraphic(c, f);
        f.Get("text", c.text);
        f.Get("fontSize", c.fontSize);
        GetEnum(f, "alignment", c.alignment, kAnchors);
        f.Get("bold", c.bold);
        f.Get("wrap", c.wrap);
        f.Get("bestFit", c.bestFit);
        f.Get("minSize", c.minSize);
        f.Get("maxSize", c.maxSize);
        f.Get("lineSpacing", c.lineSpacing);
        f.Get("shadow", c.shadow);
        f.Get("shadowColor", c.shadowColor);
        f.Get("shadowOffset", c.shadowOffset);
    });
    r.Register<Button>("Button", [](Button& c, const Fields& f) {
        f.Get("interactable", c.interactable);
        // The file holds a plain switch in place of the enum. Since `tint` starts as true, a
        // button without "colorTint" gets the colour transition.
        bool tint = true;
        f.Get("colorTint", tint);
        c.transition = tint ? Button::Transition::ColorTint : Button::Transition::None;
        f.GetRef("targetGraphic", c.targetGraphic);
        f.Get("normalColor", c.normalColor);
        f.Get("highlightedColor", c.highlightedColor);
        f.Get("pressedColor", c.pressedColor);
        f.Get("disabledColor", c.disabledColor);
        f.Get("colorMultiplier", c.colorMultiplier);
        f.Get("fadeDuration", c.fadeDuration);
    });
    r.Register<CanvasGroup>("CanvasGroup", [](CanvasGroup& c, const Fields& f) {
        f.Get("alpha", c.alpha);
        f.Get("interactable", c.interactable);
        f.Get("blocksRaycasts", c.blocksRaycasts);
        f.Get("ignoreParentGroups", c.ignoreParentGroups);
    });
    r.Register<ScrollRect>("ScrollRect", [](ScrollRect& c, const Fields& f) {
        // Both are handles to other objects' rectangles, so they go through GetRef. `velocity` and
        // `onValueChanged` are not read; they are left to code.
        f.GetRef("content", c.content);
        f.GetRef("viewport", c.viewport);
        f.Get("horizontal", c.horizontal);
        f.Get("vertical", c.vertical);
        GetEnum(f, "movementType", c.movementType, kMovement);
        f.Get("elasticity", c.elasticity);
        f.Get("inertia", c.inertia);
        f.Get("decelerationRate", c.decelerationRate);
        f.Get("scrollSensitivity", c.scrollSensitivity);
    });
    // The part common to all layout groups, called first by the readers of rows, columns and
    // grids.
    auto readGroup = [](LayoutGroup& g, const Fields& f) {
        if (f.Has("padding")) {
            std::vector<float> p;
            f.Get("padding", p);
            // The list is read at any length and the count is checked here: [8, 8, 4, 4] means 8
            // left and right and 4 at top and bottom. With another count the old padding stays.
            if (p.size() == 4)
                g.padding = {p[0], p[1], p[2], p[3]};
            else
                f.Problem("padding", "expected [left, right, top, bottom]");
        }
        GetEnum(f, "childAlignment", g.childAlignment, kAnchors);
        f.Get("fitWidth", g.fitWidth);
        f.Get("fitHeight", g.fitHeight);
    };
    // Captures `readGroup` by value, because the stored reader outlives this function's local
    // variables.
    auto readLinear = [readGroup](LinearLayout& g, const Fields& f) {
        readGroup(g, f);
        f.Get("spacing", g.spacing);
        f.Get("childSize", g.childSize);
        f.Get("expandCrossAxis", g.expandCrossAxis);
    };
    // Rows and columns share one reader, which sees both as a LinearLayout.
    r.Register<HorizontalLayout>("HorizontalLayout", readLinear);
    r.Register<VerticalLayout>("VerticalLayout", readLinear);
    // A grid does not use `readLinear`: beyond the common part it has cells, a start corner and a
    // constraint of its own.
    r.Register<GridLayout>("GridLayout", [readGroup](GridLayout& g, const Fields& f) {
        readGroup(g, f);
        f.Get("cellSize", g.cellSize);
        f.Get("spacing", g.spacing);
        GetEnum(f, "startCorner", g.startCorner, kCorners);
        GetEnum(f, "startAxis", g.startAxis, kAxes);
        GetEnum(f, "constraint", g.constraint, kConstraints);
        // Read whichever constraint is chosen, so the order of the members in the file does not
        // matter.
        f.Get("constraintCount", g.constraintCount);
    });
    r.Register<LayoutElement>("LayoutElement", [](LayoutElement& e, const Fields& f) {
        f.Get("ignoreLayout", e.ignoreLayout);
        f.Get("preferredWidth", e.preferredWidth);
        f.Get("preferredHeight", e.preferredHeight);
    });
    // These two have readers long enough to stand as functions of their own above.
    r.Register<Animator>("Animator", ReadAnimator);
    r.Register<ParticleEmitter>("ParticleEmitter", ReadEmitter);
}

}  // namespace ui
