/*
 * Creates, ages and retires particles for one emitter. Play, Emit and Simulate all create them
 * through Spawn, which writes the start values into m_particles; Simulate then moves them each
 * frame, and ColorOf, SizeOf and WorldPosition derive what to draw without changing them. Only
 * Simulate advances m_systemTime, the clock that decides which bursts are due, and m_emitDebt, the
 * fraction of a particle still owed to the steady rate.
 */
#include "platform/ui/ParticleEmitter.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"

namespace ui {

namespace {

engine::Color LerpColor(const engine::Color& a, const engine::Color& b, float t) {
    return {engine::Lerp(a.r, b.r, t), engine::Lerp(a.g, b.g, t), engine::Lerp(a.b, b.b, t), engine::Lerp(a.a, b.a, t)};
}

engine::Color Multiply(const engine::Color& a, const engine::Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

ParticleEmitter::Space ParticleEmitter::resolvedSpace() const {
    if (space != Space::Auto) return space;
    return GetComponentInParent<Canvas>() ? Space::Screen : Space::World;
}

void ParticleEmitter::Awake() {
    // Seeded per object, so emitters never disturb the random numbers the game itself draws.
    m_random.Seed(0x9E3779B97F4A7C15ULL ^ gameObject().id());
}

// playOnAwake is read on every enable, so an emitter that is switched off and on again starts
// over.
void ParticleEmitter::OnEnable() {
    engine().Service<UiSystem>().Register(*this);
    if (playOnAwake) Play();
}

void ParticleEmitter::OnDisable() {
    // The service may already be gone here, hence a lookup that can give null.
    if (UiSystem* ui = engine().FindService<UiSystem>()) ui->Unregister(*this);
    m_playing = false;
    m_particles.clear();
}

// Live particles stay. A burst at time 0 fires its count once here; its further cycles come from
// Simulate.
void ParticleEmitter::Play() {
    m_playing = true;
    m_systemTime = 0;
    m_emitDebt = 0;
    // Bursts at time 0 fire at once.
    for (const Burst& b : emission.bursts)
        if (emission.enabled && b.time <= 0)
            for (int i = 0; i < b.count; ++i) Spawn();
}

void ParticleEmitter::Stop(bool clear) {
    m_playing = false;
    if (clear) m_particles.clear();
}

void ParticleEmitter::Emit(int count) {
    for (int i = 0; i < count; ++i) Spawn();
}

void ParticleEmitter::Spawn() {
    if (static_cast<int>(m_particles.size()) >= maxParticles) return;
    Particle p;
    // The floor keeps age / lifetime in ColorOf and SizeOf from dividing by zero.
    p.lifetime = std::max(0.001f, startLifetime.Pick(m_random));
    p.size = startSize.Pick(m_random);
    p.color = LerpColor(startColor, startColor2, m_random.Value());

    const bool screen = resolvedSpace() == Space::Screen;
    engine::Vec3 dir = shape.direction.Normalized();
    if (dir.SqrLength() == 0) dir = {0, 1, 0};
    engine::Vec3 offset;
    const float spread = std::clamp(shape.spreadAngle, 0.0f, 180.0f);
    if (screen) {
        // In the plane of the screen: turn the direction by up to the spread either way.
        const float a = m_random.Range(-spread, spread) * engine::kDeg2Rad;
        const float cs = std::cos(a), sn = std::sin(a);
        dir = {dir.x * cs - dir.y * sn, dir.x * sn + dir.y * cs, 0};
        if (shape.radius > 0) {
            // The square root spreads starts evenly over the disc's area: a draw of 0.25 gives
            // half the radius, and that inner disc is a quarter of the area.
            const float r = shape.radius * std::sqrt(m_random.Value());
            const float t = m_random.Range(0.0f, 2 * engine::kPi);
            offset = {r * std::cos(t), r * std::sin(t), 0};
        }
    } else {
        // A direction inside the cone: tilt by up to the spread, around the axis at random.
        engine::Vec3 side = std::fabs(dir.y) < 0.99f ? engine::Cross(dir, {0, 1, 0}) : engine::Cross(dir, {1, 0, 0});
        // The cross product is shorter than 1 unless dir is at right angles to the helper axis.
        // With side and up at unit length, the tilted direction keeps length 1 and startSpeed
        // stays the true speed.
        side = side.Normalized();
        const engine::Vec3 up = engine::Cross(side, dir);
        const float tilt = m_random.Range(0.0f, spread) * engine::kDeg2Rad;
        const float around = m_random.Range(0.0f, 2 * engine::kPi);
        dir = dir * std::cos(tilt) + (side * std::cos(around) + up * std::sin(around)) * std::sin(tilt);
        if (shape.radius > 0) offset = m_random.InsideUnitSphere() * shape.radius;
    }
    const float speed = startSpeed.Pick(m_random);
    // World simulation bakes the emitter's pose in at birth, so moving it later leaves the
    // particle alone. Otherwise position and velocity stay in emitter space, and gravity acts
    // along the emitter's axes too.
    if (!screen && simulationSpace == SimulationSpace::World) {
        const engine::Quat rot = transform().rotation();
        p.position = transform().position() + rot * offset;
        p.velocity = rot * dir * speed;
    } else {
        p.position = offset;
        p.velocity = dir * speed;
    }
    m_particles.push_back(p);
}

void ParticleEmitter::Update() {
    Simulate(useUnscaledTime ? time().unscaledDeltaTime() : time().deltaTime());
}

void ParticleEmitter::Simulate(float dt) {
    if (dt <= 0) return;
    for (Particle& p : m_particles) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    // Expired particles go before new ones are born, which frees their places under maxParticles.
    // Newborns start at age 0 and first move in the next step.
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });

    if (!m_playing) return;
    // The step covers times after before up to and including m_systemTime, so a burst on the
    // boundary fires in one step only. With duration 5 and a burst at 1, a step from 5.9 to 6.1
    // starts at k = 1 and fires at 6; the next starts at k = 2, due at 11.
    const float before = m_systemTime;
    m_systemTime += dt;
    if (emission.enabled) {
        m_emitDebt += std::max(0.0f, emission.rateOverTime) * dt;
        // Carrying the remainder keeps the rate right at any frame length: 10 per second over 0.25
        // s owes 2.5, so 2 spawn and 0.5 waits.
        const int n = static_cast<int>(m_emitDebt);
        m_emitDebt -= static_cast<float>(n);
        for (int i = 0; i < n; ++i) Spawn();
        // Bursts whose moment passed during this step, per duration cycle.
        const float cycle = duration > 0 ? duration : 1e9f;
        for (const Burst& b : emission.bursts)
            for (int c = 0; c < std::max(1, b.cycles); ++c) {
                const float at = b.time + static_cast<float>(c) * b.interval;
                // The first cycle whose burst moment lies after `before`.
                for (float k = std::max(0.0f, std::floor((before - at) / cycle) + 1); at + k * cycle <= m_systemTime; k += 1) {
                    if (!looping && k > 0) break;
                    if (k == 0 && at <= 0) continue;  // fired by Play
                    for (int i = 0; i < b.count; ++i) Spawn();
                }
            }
    }
    // Tested after emission, so the step that reaches the duration still emits.
    if (!looping && m_systemTime >= duration) m_playing = false;
}

// Keys must be in ascending time; before the first and after the last, the end colours hold. With
// keys at 0.2 and 0.6, t = 0.3 blends a quarter of the way.
engine::Color ParticleEmitter::ColorOf(const Particle& p) const {
    if (colorOverLifetime.empty()) return p.color;
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    const std::vector<GradientKey>& g = colorOverLifetime;
    if (t <= g.front().time) return Multiply(p.color, g.front().color);
    for (std::size_t i = 1; i < g.size(); ++i)
        if (t <= g[i].time) {
            const float span = g[i].time - g[i - 1].time;
            const float u = span > 0 ? (t - g[i - 1].time) / span : 1.0f;
            return Multiply(p.color, LerpColor(g[i - 1].color, g[i].color, u));
        }
    return Multiply(p.color, g.back().color);
}

float ParticleEmitter::SizeOf(const Particle& p) const {
    if (sizeOverLifetime.keys.empty()) return p.size;
    return p.size * sizeOverLifetime.Evaluate(std::clamp(p.age / p.lifetime, 0.0f, 1.0f));
}

// Meant for emitters that resolve to World: a screen emitter stores emitter-space positions even
// when simulationSpace says World.
engine::Vec3 ParticleEmitter::WorldPosition(const Particle& p) const {
    if (simulationSpace == SimulationSpace::World) return p.position;
    return transform().TransformPoint(p.position);
}

}  // namespace ui
