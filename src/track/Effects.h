#pragma once
// Track objects that bring the scenery to life.
//
//   ActivateOnTrigger     its descendants stay hidden until the vehicle enters its trigger
//   ScriptActivate        a position tween (kits::TweenPosition) on it or a parent waits for the
//                         vehicle to enter its trigger
//   PlaySoundOnCollision  an impact sound from a list at the start of every contact
//   ToggleOnOff           an effect and the collider on its object, on and off on a timer
//   Splash                water: a body on one of its layers entering it throws up a splash
//   AnimationDelay        the default clip of the object's animation starts after a delay
//   AnimationMod          a clip starts after a delay, at a speed, possibly backwards
//   AnimationReverser     a clip plays backwards from its end
//   MoodSetter            the level's lighting mood: ambient light, the "Sun", the sky
//   EffectBurst           a one-off effect (a mine's explosion, a splash): particle bursts, a
//                         flash, a sound, a camera jolt, then it removes itself
//
// Lighting: SkySettings owns the sky's colours, the sun's size and the fog; MoodSetter owns the
// ambient intensity, the sun's intensity, the sky's exposure and its atmosphere thickness. Each
// render setting has one owner, so the order in which the two are enabled does not matter.

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace audio {
class AudioClip;
class AudioSource;
}  // namespace audio
namespace kits {
class TweenPosition;
}
namespace ui {
class ParticleEmitter;
}
namespace render {
class Light;
}
namespace ride {
class CameraShake;
}

namespace track {

class ActivateOnTrigger : public engine::Component {
public:
    std::vector<engine::Handle<engine::GameObject>> _ObjectsToEnable;
    bool hasTriggered() const { return m_hasTriggered; }

    void OnEnable() override;
    void OnTriggerEnter(physics::Collider& other) override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "ActivateOnTrigger"; }

private:
    bool m_hasTriggered = false;
};

class ScriptActivate : public engine::Component {
public:
    bool hasTriggered() const { return m_hasTriggered; }

    void Start() override;
    void Update() override;
    void OnTriggerEnter(physics::Collider& other) override;
    std::string TypeName() const override { return "ScriptActivate"; }

private:
    bool m_hasTriggered = false;
    engine::Handle<kits::TweenPosition> m_tween;
};

class PlaySoundOnCollision : public engine::Component {
public:
    std::vector<std::shared_ptr<const audio::AudioClip>> _AudioToPlay;

    void Awake() override;
    void OnCollisionEnter(const physics::Collision& collision) override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "PlaySoundOnCollision"; }

    // The clip played last, for tests and traces.
    const audio::AudioClip* lastPlayed() const { return m_lastPlayed; }

private:
    engine::Handle<audio::AudioSource> m_audioSource;
    const audio::AudioClip* m_lastPlayed = nullptr;
};

class ToggleOnOff : public engine::Component {
public:
    float _OnTime = 0;
    float _OffTime = 0;
    engine::Handle<ui::ParticleEmitter> _ParticleSystem;
    bool isOn() const { return m_isOn; }

    void Start() override;
    void Update() override;
    std::string TypeName() const override { return "ToggleOnOff"; }

private:
    void Switch(bool on);
    float m_timer = 0;
    bool m_isOn = true;
};

class Splash : public engine::Component {
public:
    static constexpr float kCoolDown = 0.5f;  // one splash for a vehicle of many colliders

    std::string _SplashPrefab;  // the effect template (a resource name); empty: none
    int _PlayerLayer = 0;       // a layer mask

    void Update() override;
    void OnTriggerEnter(physics::Collider& other) override;
    std::string TypeName() const override { return "Splash"; }

private:
    float m_timer = 0;
};

class AnimationDelay : public engine::Component {
public:
    float _Delay = 0;

    void Start() override;
    std::string TypeName() const override { return "AnimationDelay"; }
};

class AnimationMod : public engine::Component {
public:
    std::string _ClipName;
    bool _Reverse = false;
    float _Speed = 1;
    float _Delay = 0;

    void Start() override;
    std::string TypeName() const override { return "AnimationMod"; }
};

class AnimationReverser : public engine::Component {
public:
    std::string _ClipName;

    void Start() override;
    std::string TypeName() const override { return "AnimationReverser"; }
};

class MoodSetter : public engine::Component {
public:
    float ambientIntensity = 1;
    float sunIntensity = 1;
    float skyExposure = 1.3f;
    float atmosphereThickness = 1;

    void OnEnable() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "MoodSetter"; }
};

class EffectBurst : public engine::Component {
public:
    std::vector<engine::Handle<ui::ParticleEmitter>> emitters;  // each emits its bursts when it starts
    engine::Handle<render::Light> flash;                        // a light that fades out
    float flashIntensity = 4;
    float flashTime = 0.35f;
    std::shared_ptr<const audio::AudioClip> sound;  // played once
    float shake = 0;         // a camera jolt (CameraShake intensity); 0: none
    float shakeTime = 0.3f;  // seconds of the jolt: the shake holds the camera, so it stays short
    float lifetime = 3;      // seconds before the effect removes itself

    void Start() override;
    void Update() override;
    std::string TypeName() const override { return "EffectBurst"; }

private:
    float m_age = 0;
    engine::Handle<ride::CameraShake> m_shaken;
};

}  // namespace track
