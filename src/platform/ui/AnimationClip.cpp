/*
 * Turns keyframe curves into values and writes them onto a tree of game objects at a given moment.
 * Sampling keeps no playback state: the caller supplies the time, and each track finds its target
 * by path, evaluates its curve and overwrites one property. Tracks run in list order, so when two
 * drive the same property the later one wins.
 */
#include "platform/ui/AnimationClip.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/Rect.h"

namespace ui {

// Times outside the keys hold the first or last value, and an empty curve gives 0. The keys must
// be sorted by time, because the search below is binary.
float Curve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // Finds the first key strictly later than time. The two returns above ensure that it has a
    // predecessor and is not the end. With keys at 0, 1 and 2, time 1 picks the segment from 1 to
    // 2.
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    const float span = b.time - a.time;
    if (span <= 0) return b.value;
    float u = (time - a.time) / span;
    switch (interpolation) {
        case Interpolation::Constant: return a.value;
        // Eases in and out with zero slope at both keys: u = 0.25 becomes 0.0625 * 2.5 = 0.15625.
        case Interpolation::Smooth: u = u * u * (3 - 2 * u); break;
        case Interpolation::Linear: break;
    }
    return a.value + (b.value - a.value) * u;
}

float AnimationClip::Length() const {
    // A negative length means it is derived from the longest track; an explicit 0 is kept.
    if (length >= 0) return length;
    float end = 0;
    for (const AnimationTrack& t : tracks) end = std::max(end, t.curve.duration());
    return end;
}

void AnimationClip::Sample(engine::GameObject& root, float time) const {
    for (const AnimationTrack& track : tracks) {
        engine::GameObject* obj = &root;
        if (!track.path.empty()) {
            engine::Transform* t = root.transform().Find(track.path);
            // A path that finds nothing skips only this track; the others still apply.
            if (!t) continue;
            obj = &t->gameObject();
        }
        const float v = track.curve.Evaluate(time);
        engine::Transform& tr = obj->transform();
        switch (track.property) {
            case AnimatedProperty::PositionX:
            case AnimatedProperty::PositionY:
            case AnimatedProperty::SizeX:
            case AnimatedProperty::SizeY: {
                Rect* r = obj->GetComponent<Rect>();
                if (!r) break;
                if (track.property == AnimatedProperty::PositionX) r->anchoredPosition.x = v;
                if (track.property == AnimatedProperty::PositionY) r->anchoredPosition.y = v;
                if (track.property == AnimatedProperty::SizeX) r->sizeDelta.x = v;
                if (track.property == AnimatedProperty::SizeY) r->sizeDelta.y = v;
                break;
            }
            case AnimatedProperty::ScaleX: {
                // Starts from the current scale so that separate X and Y tracks combine.
                engine::Vec3 s = tr.localScale();
                s.x = v;
                tr.SetLocalScale(s);
                break;
            }
            case AnimatedProperty::ScaleY: {
                engine::Vec3 s = tr.localScale();
                s.y = v;
                tr.SetLocalScale(s);
                break;
            }
            // Replaces the whole rotation, so any X or Y tilt is lost.
            case AnimatedProperty::RotationZ: tr.SetLocalRotation(engine::Quat::Euler(0, 0, v)); break;
            case AnimatedProperty::ColorR:
            case AnimatedProperty::ColorG:
            case AnimatedProperty::ColorB:
            case AnimatedProperty::ColorA: {
                Graphic* g = obj->GetComponent<Graphic>();
                if (!g) break;
                if (track.property == AnimatedProperty::ColorR) g->color.r = v;
                if (track.property == AnimatedProperty::ColorG) g->color.g = v;
                if (track.property == AnimatedProperty::ColorB) g->color.b = v;
                if (track.property == AnimatedProperty::ColorA) g->color.a = v;
                break;
            }
            case AnimatedProperty::FillAmount:
                if (Image* img = obj->GetComponent<Image>()) img->fillAmount = v;
                break;
            case AnimatedProperty::GroupAlpha:
                if (CanvasGroup* cg = obj->GetComponent<CanvasGroup>()) cg->alpha = v;
                break;
            // The curve value acts as a switch at 0.5, and SetActive is called only when the state
            // changes.
            case AnimatedProperty::Active:
                // The animated object itself stays as it is: switching it off would stop its animator.
                if (obj != &root && obj->activeSelf() != (v >= 0.5f)) obj->SetActive(v >= 0.5f);
                break;
        }
    }
}

}  // namespace ui
