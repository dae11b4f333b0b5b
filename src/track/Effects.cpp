/*
 * Switches objects, sounds, particles, clips and lighting in response to triggers, contacts,
 * timers and start-up. The components work independently, each with its own flag or timer, and
 * look up their targets through handles or component queries that are checked for null before use.
 * The clip components configure an Animation's state in Start and leave the playback to its
 * FixedUpdate. Splash creates an effect from a template, while EffectBurst runs one from start to
 * removal and ends the camera shake it began.
 */
#include "track/Effects.h"

#include <algorithm>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Transform.h"
#include "platform/kits/TweenPosition.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/ParticleEmitter.h"
#include "ride/CameraShake.h"
#include "track/Animation.h"

namespace track {

using engine::Vec3;

namespace {

// An inactive child is skipped together with its whole subtree. With A active, B inactive and C
// active below B, only A is collected, so what the level had switched off is not switched on by
// the trigger.
void CollectActiveDescendants(engine::Transform& t, std::vector<engine::Handle<engine::GameObject>>& out) {
    for (engine::Transform* child : t.children()) {
        if (!child->gameObject().activeSelf()) continue;
        out.emplace_back(&child->gameObject());
        CollectActiveDescendants(*child, out);
    }
}

// Spawns an effect template by resource name at a world position; null when it cannot be loaded
// (the resources log why).
engine::GameObject* Spawn(engine::Engine& e, const std::string& name, Vec3 at) {
    const engine::Template* effect = e.resources().Load(name);
    return effect ? &e.Instantiate(*effect, at, engine::Quat::Identity()) : nullptr;
}

}  // namespace

// ---- ActivateOnTrigger -----------------------------------------------------------------------------

void ActivateOnTrigger::OnEnable() {
    // The list is rebuilt on each enable, which drops whatever it held before.
    _ObjectsToEnable.clear();
    _ObjectsToEnable.emplace_back(&gameObject());
    CollectActiveDescendants(transform(), _ObjectsToEnable);
    // Hiding waits until the collection is complete, since the walk skips inactive objects. The
    // component's own object stays active because it has to notice the vehicle.
    for (const auto& h : _ObjectsToEnable)
        if (h.get() != &gameObject()) h->SetActive(false);
}

void ActivateOnTrigger::OnTriggerEnter(physics::Collider& other) {
    if (m_hasTriggered || !other.gameObject().CompareTag("Player")) return;
    m_hasTriggered = true;
    // Objects destroyed since they were hidden give a null handle and are passed over.
    for (const auto& h : _ObjectsToEnable)
        if (engine::GameObject* o = h.get(); o && o != &gameObject()) o->SetActive(true);
}

// ---- ScriptActivate --------------------------------------------------------------------------------

void ScriptActivate::Start() {
    m_hasTriggered = false;
    m_tween = GetComponentInParent<kits::TweenPosition>();
    // Holds the tween back until the vehicle arrives; without a tween on the object or a parent,
    // the trigger only sets the flag.
    if (m_tween) m_tween->SetEnabled(false);
}

void ScriptActivate::OnTriggerEnter(physics::Collider& other) {
    if (other.gameObject().CompareTag("Player")) m_hasTriggered = true;
}

void ScriptActivate::Update() {
    // This repeats each frame after the trigger, so a tween disabled elsewhere is enabled again at
    // the next Update.
    if (m_hasTriggered && m_tween) m_tween->SetEnabled(true);
}

// ---- PlaySoundOnCollision --------------------------------------------------------------------------

void PlaySoundOnCollision::Awake() { m_audioSource = GetComponent<audio::AudioSource>(); }

void PlaySoundOnCollision::OnCollisionEnter(const physics::Collision&) {
    audio::AudioSource* source = m_audioSource.get();
    if (!source || _AudioToPlay.empty()) return;
    // The index relies on the upper end being exclusive: three clips must give 0, 1 or 2.
    const int pick = engine().random().Range(0, static_cast<int>(_AudioToPlay.size()));
    const auto& clip = _AudioToPlay[static_cast<std::size_t>(pick)];
    // An empty slot in the list makes a silent contact and leaves m_lastPlayed as it was.
    if (!clip) return;
    // The choice is recorded even when the source is disabled and nothing is heard.
    m_lastPlayed = clip.get();
    if (source->isActiveAndEnabled()) source->PlayOneShot(clip);
}

// ---- ToggleOnOff -----------------------------------------------------------------------------------

void ToggleOnOff::Start() {
    // Only the timer and flag are set here; the emitter and collider are first touched when the on
    // time runs out. With 2 s on and 1 s off, the first switches come at about 2 s and 3 s.
    m_isOn = true;
    m_timer = _OnTime;
}

void ToggleOnOff::Update() {
    m_timer -= time().deltaTime();
    if (m_timer <= 0) Switch(!m_isOn);
}

void ToggleOnOff::Switch(bool on) {
    m_isOn = on;
    // The timer restarts from the full duration and drops any overshoot, so a phase may last up to
    // a frame longer than set.
    m_timer = on ? _OnTime : _OffTime;
    ui::ParticleEmitter* emitter = _ParticleSystem.get();
    if (!emitter) return;  // the effect was destroyed: the timer keeps its rhythm
    if (on)
        emitter->Play();
    else
        emitter->Stop();
    // The collider belongs to the emitter's object, which need not be this one.
    if (auto* collider = emitter->GetComponent<physics::Collider>()) collider->SetEnabled(on);
}

// ---- Splash ----------------------------------------------------------------------------------------

void Splash::Update() {
    if (m_timer > 0) m_timer -= time().deltaTime();
}

void Splash::OnTriggerEnter(physics::Collider& other) {
    // The layer number becomes a bit to test against the mask: layer 8 gives 256, so a mask of 256
    // lets it in and a mask of 0 lets nothing in.
    if (((1u << static_cast<unsigned>(other.gameObject().layer())) & static_cast<unsigned>(_PlayerLayer)) == 0) return;
    if (m_timer > 0 || _SplashPrefab.empty()) return;
    m_timer = kCoolDown;
    // On the water's surface, where the body went in.
    Vec3 at = other.bounds().center;
    // Only the height is replaced: a centre of (3, -0.4, 5) in water whose top is at 0 puts the
    // splash at (3, 0, 5). Without a collider here the body's centre is used.
    if (auto* water = GetComponent<physics::Collider>()) at.y = water->bounds().max().y;
    Spawn(engine(), _SplashPrefab, at);
}

// ---- clip animations -------------------------------------------------------------------------------

void AnimationDelay::Start() {
    auto* animation = GetComponent<Animation>();
    if (!animation) return;
    // Cancels the automatic start, which OnEnable has already made by the time Start runs.
    animation->Stop();
    Invoke(
        [this] {
            // The component is looked up again because it may have gone during the delay.
            if (auto* a = GetComponent<Animation>()) a->Play();
        },
        _Delay);
}

void AnimationMod::Start() {
    auto* animation = GetComponent<Animation>();
    if (!animation) return;
    // Stop has to come first: it rewinds states to 0 and would undo the start time set below.
    animation->Stop();
    if (Animation::State* state = animation->GetState(_ClipName)) {
        // Backwards play needs both a negative speed and a start at the end. At _Speed 2 a 3 s
        // clip starts at 3 and reaches 0 after 1.5 s. The time survives the delay, as a disabled
        // state does not advance and Play leaves the target's time alone.
        if (_Reverse) {
            state->speed = -_Speed;
            state->time = state->length;
        } else {
            state->speed = _Speed;
        }
    }
    Invoke(
        [this] {
            if (auto* a = GetComponent<Animation>()) a->Play(_ClipName);
        },
        _Delay);
}

void AnimationReverser::Start() {
    auto* animation = GetComponent<Animation>();
    if (!animation) return;
    if (Animation::State* state = animation->GetState(_ClipName)) {
        state->speed = -1;
        // Overwrites the time of a clip that may have started automatically; Play then stops the
        // others, so no separate Stop is needed.
        state->time = state->length;
    }
    animation->Play(_ClipName);
}

// ---- MoodSetter ------------------------------------------------------------------------------------

void MoodSetter::OnEnable() {
    auto& settings = engine().Service<render::RenderSettings>();
    settings.ambientIntensity = ambientIntensity;
    engine::GameObject* sun = engine().FindWithTag("Sun");
    // A missing sun costs only a warning; the ambient and sky values are applied regardless.
    render::Light* light = sun ? sun->GetComponent<render::Light>() : nullptr;
    if (light)
        light->intensity = sunIntensity;
    else
        engine::Log::Warning("MoodSetter '" + gameObject().name() + "': no light tagged \"Sun\"");
    settings.sky.SetFloat("_Exposure", skyExposure);
    settings.sky.SetFloat("_AtmosphereThickness", atmosphereThickness);
}

// ---- EffectBurst -----------------------------------------------------------------------------------

void EffectBurst::Start() {
    for (const auto& h : emitters)
        if (ui::ParticleEmitter* emitter = h.get()) emitter->Play();
    if (render::Light* light = flash.get()) light->intensity = flashIntensity;
    if (sound)
        if (auto* source = GetComponent<audio::AudioSource>(); source && source->isActiveAndEnabled())
            source->PlayOneShot(sound);
    // A shake already in progress is left alone. m_shaken is set only by the burst that started
    // the shake, so only that burst stops it.
    if (shake > 0)
        if (auto* camera = engine().FindObjectOfType<ride::CameraShake>(); camera && !camera->Shaking) {
            camera->DoShake(shake);
            m_shaken = camera;
        }
    // The lifetime has to outlast shakeTime, because Update is what ends the shake; the defaults
    // are 3 s and 0.3 s.
    engine().Destroy(&gameObject(), lifetime);
}

void EffectBurst::Update() {
    m_age += time().deltaTime();
    if (ride::CameraShake* camera = m_shaken.get(); camera && m_age >= shakeTime) {
        camera->StopShake();
        // Dropping the handle makes StopShake run once, so a later shake by something else is not
        // cut off.
        m_shaken.reset();
    }
    // Fades linearly: intensity 4 over 0.35 s is down to 2 at 0.175 s, then stays at 0. A
    // flashTime of 0 avoids the division and puts the light out at the first Update.
    if (render::Light* light = flash.get())
        light->intensity = flashTime > 0 ? flashIntensity * std::max(0.0f, 1 - m_age / flashTime) : 0;
}

}  // namespace track
