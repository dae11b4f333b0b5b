#pragma once
// A particle emitter: dust, exhaust, sparks, confetti. Particles are born at a rate over time and
// in bursts, fly with a start speed in a cone around a direction, fall with gravity, fade through
// a colour gradient and grow or shrink over their lifetime, and are drawn as soft round dots (or
// textured quads).
//
// Spaces:
//   Screen  the emitter sits in a canvas: units are the canvas's reference units, positions are
//           relative to its object's rectangle (pivot), +y is up on screen. Drawn with its canvas,
//           in hierarchy order.
//   World   units are world units; the emitter's Transform places and turns it, particles stay
//           where they were born (SimulationSpace::World) or move with it (Local). Drawn behind
//           every canvas once the renderer gives UiSystem a world-to-screen projection; until
//           then they are simulated but not drawn (headless runs).
//   Auto    Screen when the object is under a Canvas, World otherwise.
// Supported: rate, bursts with cycles, duration and looping, lifetime/speed/size ranges, two-colour
// random start colour, gravity, cone spread, spawn radius, colour and size over lifetime, maximum
// count. Not supported: collisions, sub-emitters, noise, trails.
//
// Simulation follows game time (unscaledTime for real time) in Update, with the emitter's own
// deterministic random generator.

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Random.h"
#include "platform/ui/AnimationClip.h"

namespace ui {

class ParticleEmitter : public engine::Component {
public:
    enum class Space { Auto, Screen, World };
    enum class SimulationSpace { Local, World };

    struct Range {
        float min = 1, max = 1;
        float Pick(engine::Random& r) const { return max > min ? r.Range(min, max) : min; }
    };
    struct Burst {
        float time = 0;       // seconds into each duration cycle
        int count = 10;
        int cycles = 1;       // repeats of the burst within the cycle
        float interval = 0.01f;
    };
    // What the vehicle switches: emitter->emission.rateOverTime = 0 stops the dust.
    struct EmissionModule {
        bool enabled = true;
        float rateOverTime = 10;  // particles per second
        std::vector<Burst> bursts;
    };
    struct ShapeModule {
        engine::Vec3 direction{0, 1, 0};  // emitter space; up
        float spreadAngle = 25;           // degrees from the direction (cone half-angle)
        float radius = 0;                 // particles start within this distance of the emitter
    };
    struct GradientKey {
        float time = 0;  // 0..1 of the lifetime
        engine::Color color;
    };
    struct Particle {
        engine::Vec3 position;  // world or emitter space, see simulationSpace
        engine::Vec3 velocity;
        float age = 0;
        float lifetime = 1;
        float size = 1;
        engine::Color color;
    };

    Space space = Space::Auto;
    SimulationSpace simulationSpace = SimulationSpace::World;  // world-space emitters only
    bool playOnAwake = true;
    bool looping = true;
    float duration = 5;
    bool useUnscaledTime = false;
    Range startLifetime{1, 1};
    Range startSpeed{5, 5};
    Range startSize{1, 1};
    engine::Color startColor = engine::Color::White();
    engine::Color startColor2 = engine::Color::White();  // each particle picks a blend of the two
    engine::Vec3 gravity{0, 0, 0};                       // units per second squared
    int maxParticles = 1000;
    EmissionModule emission;
    ShapeModule shape;
    std::vector<GradientKey> colorOverLifetime;  // multiplies the start colour; empty: none
    Curve sizeOverLifetime;                      // multiplies the start size over 0..1; no keys: 1
    void* texture = nullptr;                     // Dear ImGui texture id; null: soft dots

    // Starts emitting (and restarts the duration cycle).
    void Play();
    // Stops emitting; live particles play out unless `clear`.
    void Stop(bool clear = false);
    void Clear() { m_particles.clear(); }
    // Emits `count` particles at once, playing or not.
    void Emit(int count);
    bool isPlaying() const { return m_playing; }
    bool isEmitting() const { return m_playing && emission.enabled; }
    int particleCount() const { return static_cast<int>(m_particles.size()); }
    const std::vector<Particle>& particles() const { return m_particles; }

    Space resolvedSpace() const;
    // A particle's colour and size now (gradient and size curve applied).
    engine::Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;
    // World position of a particle of a world-space emitter.
    engine::Vec3 WorldPosition(const Particle& p) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // Advances the simulation by dt seconds (Update calls it with the frame time).
    void Simulate(float dt);

private:
    void Spawn();

    std::vector<Particle> m_particles;
    engine::Random m_random;
    bool m_playing = false;
    float m_systemTime = 0;
    float m_emitDebt = 0;
};

}  // namespace ui
