#pragma once
// The clip animation player of level objects (moving platforms, swinging logs, lifts): named clips
// of keyframed local poses, each with a playback state whose speed may be negative (backwards) and
// whose time position can be set.
//
// Playback advances in FixedUpdate by the fixed step times the state's speed, so a platform moves
// in step with the physics and the same replay gives the same ride. An object with a kinematic
// Rigidbody is moved with MovePosition/MoveRotation (bodies resting on it are carried along);
// without one its transform is set directly.
//
// Semantics, as level scripts expect them:
//   Play(name)   stops the other clips and plays `name` from its state's current time (a stopped
//                state is at 0; set time to the length first, with a negative speed, to play it
//                backwards from the end). Returns false for an unknown clip.
//   Play()       the same with the default clip (`clip`).
//   Stop()       stops every clip and rewinds them to 0; the object stays where it is (a moving
//                obstacle that hit the rider freezes where it hit).
// Wrap modes: Once (stops at the end and rewinds, holding the end pose), ClampForever (holds the
// end pose and keeps "playing"), Loop, PingPong. A Once clip played backwards stops at 0.
// With playAutomatically the default clip starts when the component is enabled, before any
// Start of the level's scripts, so a script can stop or delay it in its own Start.

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace track {

class Animation : public engine::Component {
public:
    enum class WrapMode { Once, ClampForever, Loop, PingPong };
    enum class Interpolation { Linear, Smooth };

    struct Key {
        float time = 0;
        std::optional<engine::Vec3> position;  // local; absent keeps the pose the object started with
        std::optional<engine::Quat> rotation;  // local
    };
    struct Clip {
        std::string name;
        float length = 1;  // seconds; at least the last key's time
        WrapMode wrap = WrapMode::Once;
        Interpolation interpolation = Interpolation::Linear;
        std::vector<Key> keys;  // ordered by time
    };
    // Playback state of one clip.
    struct State {
        std::string name;
        float speed = 1;
        float time = 0;
        float length = 0;
        bool enabled = false;  // playing
    };

    // The default clip, for Play() and playAutomatically.
    std::string clip;
    bool playAutomatically = true;

    // Adds (or replaces) a clip; keys are sorted by time and the length raised to the last key.
    void AddClip(Clip c);
    const Clip* GetClip(const std::string& name) const;
    int clipCount() const { return static_cast<int>(m_clips.size()); }
    // The state of a clip (speed and time can be changed), or null for an unknown name.
    State* operator[](const std::string& name) { return FindState(name); }
    State* GetState(const std::string& name) { return FindState(name); }

    bool Play();
    bool Play(const std::string& name);
    void Stop();
    void Stop(const std::string& name);
    bool isPlaying() const;
    bool IsPlaying(const std::string& name) const;

    // The local pose of a clip at a time (wrapping applied), from the pose the object started with.
    void Sample(const Clip& c, float time, engine::Vec3& position, engine::Quat& rotation) const;
    // The time inside [0, length] a state's running time maps to under a wrap mode.
    static float WrapTime(WrapMode wrap, float time, float length);

    void Awake() override;
    void OnEnable() override;
    void FixedUpdate() override;
    std::string TypeName() const override { return "Animation"; }

private:
    State* FindState(const std::string& name);
    const State* FindState(const std::string& name) const;
    void Apply(const engine::Vec3& localPosition, const engine::Quat& localRotation);

    std::vector<Clip> m_clips;
    std::vector<State> m_states;  // parallel to m_clips
    engine::Vec3 m_basePosition;
    engine::Quat m_baseRotation;
    bool m_baseTaken = false;
};

}  // namespace track
