/*
 * Plays keyframed pose clips on an object by advancing playback states on the fixed step and
 * writing the sampled pose to a kinematic body or the transform. AddClip keeps clips and states in
 * two vectors that share an index, and FixedUpdate relies on that pairing. Play and Stop only
 * change states; the object moves when FixedUpdate runs Sample and Apply for an enabled state.
 * Awake has to record the starting pose first, because Sample falls back to it for whatever a clip
 * does not key.
 */
#include "track/Animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/Rigidbody.h"

namespace track {

using engine::Quat;
using engine::Vec3;

void Animation::AddClip(Clip c) {
    // Sample walks the keys in time order. A stable sort keeps keys of equal time in the order
    // given, so two keys at one time act as a jump from the first to the second.
    std::stable_sort(c.keys.begin(), c.keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    if (!c.keys.empty()) c.length = std::max(c.length, c.keys.back().time);
    // A positive length keeps the fmod divisor in WrapTime from being zero, even for a clip with
    // no keys.
    if (c.length <= 0) c.length = 1e-3f;
    for (std::size_t i = 0; i < m_clips.size(); ++i)
        if (m_clips[i].name == c.name) {
            // Replacing a clip updates only the length of its state; speed, time and enabled stay,
            // so a playing clip carries on with the new keys.
            m_states[i].length = c.length;
            m_clips[i] = std::move(c);
            return;
        }
    State s;
    s.name = c.name;
    s.length = c.length;
    // Both vectors grow together to keep their indices equal. Growth may reallocate them, so
    // pointers from GetState or GetClip must not be kept across AddClip.
    m_states.push_back(s);
    m_clips.push_back(std::move(c));
}

const Animation::Clip* Animation::GetClip(const std::string& name) const {
    for (const Clip& c : m_clips)
        if (c.name == name) return &c;
    return nullptr;
}

Animation::State* Animation::FindState(const std::string& name) {
    for (State& s : m_states)
        if (s.name == name) return &s;
    return nullptr;
}

const Animation::State* Animation::FindState(const std::string& name) const {
    for (const State& s : m_states)
        if (s.name == name) return &s;
    return nullptr;
}

bool Animation::Play() { return Play(clip); }

bool Animation::Play(const std::string& name) {
    State* target = FindState(name);
    // An unknown name returns before any state is touched, so the current clip plays on.
    if (!target) return false;
    for (State& s : m_states)
        if (&s != target) {
            s.enabled = false;
            s.time = 0;
        }
    target->enabled = true;
    return true;
}

void Animation::Stop() {
    for (State& s : m_states) {
        s.enabled = false;
        s.time = 0;
    }
}

void Animation::Stop(const std::string& name) {
    if (State* s = FindState(name)) {
        s->enabled = false;
        s->time = 0;
    }
}

bool Animation::isPlaying() const {
    return std::any_of(m_states.begin(), m_states.end(), [](const State& s) { return s.enabled; });
}

bool Animation::IsPlaying(const std::string& name) const {
    const State* s = FindState(name);
    return s && s->enabled;
}

// Maps a running time into the clip. With length 2, Loop turns 5 into 1 and -0.5 into 1.5;
// PingPong turns 3 into 4 - 3 = 1, on the way back.
float Animation::WrapTime(WrapMode wrap, float time, float length) {
    if (length <= 0) return 0;
    switch (wrap) {
        case WrapMode::Once:
        case WrapMode::ClampForever:
            return std::clamp(time, 0.0f, length);
        case WrapMode::Loop: {
            float t = std::fmod(time, length);
            return t < 0 ? t + length : t;
        }
        case WrapMode::PingPong: {
            float t = std::fmod(time, 2 * length);
            if (t < 0) t += 2 * length;
            return t <= length ? t : 2 * length - t;
        }
    }
    return 0;
}

// Starts from the recorded pose and overwrites what the clip keys. Keyed values are absolute local
// poses, not offsets from that start.
void Animation::Sample(const Clip& c, float time, Vec3& position, Quat& rotation) const {
    position = m_basePosition;
    rotation = m_baseRotation;
    const float t = WrapTime(c.wrap, time, c.length);
    // Position and rotation are interpolated separately between the keys that set them.
    auto track = [&](auto has, auto get, auto blend, auto& out) {
        const Key* before = nullptr;
        const Key* after = nullptr;
        for (const Key& k : c.keys) {
            if (!has(k)) continue;
            if (k.time <= t) before = &k;
            // A key exactly at t becomes both before and after, which gives u = 0 and that key's
            // own value.
            if (k.time >= t) {
                after = &k;
                break;
            }
        }
        if (!before && !after) return;
        // Outside the keyed range only one neighbour exists; using it for both ends holds the
        // first or last keyed value.
        if (!before) before = after;
        if (!after) after = before;
        float u = after->time > before->time ? (t - before->time) / (after->time - before->time) : 0.0f;
        // Eases in and out: u = 0.25 becomes 0.0625 * 2.5 = 0.15625, while 0, 0.5 and 1 stay as
        // they are.
        if (c.interpolation == Interpolation::Smooth) u = u * u * (3 - 2 * u);
        out = blend(get(*before), get(*after), u);
    };
    track([](const Key& k) { return k.position.has_value(); }, [](const Key& k) { return *k.position; },
          [](Vec3 a, Vec3 b, float u) { return engine::Lerp(a, b, u); }, position);
    track([](const Key& k) { return k.rotation.has_value(); }, [](const Key& k) { return *k.rotation; },
          [](const Quat& a, const Quat& b, float u) { return engine::Slerp(a, b, u); }, rotation);
}

void Animation::Awake() {
    m_basePosition = transform().localPosition();
    m_baseRotation = transform().localRotation();
    m_baseTaken = true;
}

void Animation::OnEnable() {
    // A clip that is already playing, default or not, is left alone when the component is enabled
    // again.
    if (playAutomatically && !clip.empty() && !isPlaying()) Play();
}

void Animation::FixedUpdate() {
    const float dt = time().fixedDeltaTime();
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        State& s = m_states[i];
        if (!s.enabled) continue;
        const Clip& c = m_clips[i];
        s.time += dt * s.speed;
        bool finished = false;
        // Speed 0 never finishes a clip, so a paused one stays enabled at its time.
        if (c.wrap == WrapMode::Once && (s.time >= c.length || s.time <= 0) && s.speed != 0) {
            // Ends at the far end of its direction of play.
            finished = s.speed > 0 ? s.time >= c.length : s.time <= 0;
        }
        Vec3 p;
        Quat q;
        Sample(c, finished ? (s.speed > 0 ? c.length : 0.0f) : s.time, p, q);
        Apply(p, q);
        // The rewind comes after Apply, so the object keeps the end pose although the state is
        // back at 0.
        if (finished) {
            s.enabled = false;
            s.time = 0;
        }
    }
}

void Animation::Apply(const Vec3& localPosition, const Quat& localRotation) {
    engine::Transform& t = transform();
    // The body's move calls take world coordinates, so the local pose goes through the parent
    // first: local (0, 2, 0) under an unrotated, unscaled parent at (10, 0, 0) becomes (10, 2, 0).
    // A disabled or non-kinematic body is bypassed and the transform is written.
    if (auto* body = GetComponent<physics::Rigidbody>(); body && body->isKinematic() && body->isActiveAndEnabled()) {
        Vec3 worldPos = localPosition;
        Quat worldRot = localRotation;
        if (engine::Transform* parent = t.parent()) {
            worldPos = parent->TransformPoint(localPosition);
            worldRot = parent->rotation() * localRotation;
        }
        body->MovePosition(worldPos);
        body->MoveRotation(worldRot);
        return;
    }
    t.SetLocalPosition(localPosition);
    t.SetLocalRotation(localRotation);
}

}  // namespace track
