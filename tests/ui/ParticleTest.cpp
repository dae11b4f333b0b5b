/*
 * Checks particle emission over time, bursts, repeatability and draw order. Emitters are stepped
 * by running the engine for fixed spans, and the live particles are then counted or inspected.
 * Rates, lifetimes and burst times are chosen so that the count at each checkpoint can be worked
 * out by hand. An emitter outside a canvas works in world space, while one below a canvas resolves
 * to screen space and appears among the UI draw items.
 */
#include <gtest/gtest.h>

#include "platform/ui/ParticleEmitter.h"
#include "UiTestScene.h"

using namespace ui;
using namespace uitest;

namespace {

ParticleEmitter& MakeDust(engine::Engine& e) {
    GameObject& obj = e.CreateGameObject("Dust");
    obj.transform().SetPosition({10, 0, 0});
    auto& p = obj.AddComponent<ParticleEmitter>();
    p.emission.rateOverTime = 50;
    // Equal bounds leave no random spread, so lifetime and speed are exact.
    p.startLifetime = {1, 1};
    p.startSpeed = {4, 4};
    p.shape.spreadAngle = 0;
    return p;
}

}  // namespace

TEST(ParticleEmitterTest, RateOverTimeEmitsAndZeroStopsTheDust) {
    engine::Engine e;
    ParticleEmitter& dust = MakeDust(e);
    EXPECT_EQ(dust.resolvedSpace(), ParticleEmitter::Space::World);
    EXPECT_TRUE(dust.isPlaying()) << "plays on awake";
    e.RunFrames(30, 1.0f / 60);
    // 50 per second for 0.5 s; the tolerance allows for a particle falling just either side of the
    // last frame.
    EXPECT_NEAR(dust.particleCount(), 25, 1);
    // The oldest particle flew straight up from the emitter at 4 units per second.
    const ParticleEmitter::Particle& oldest = dust.particles().front();
    EXPECT_NEAR(oldest.position.x, 10, 1e-4);
    EXPECT_NEAR(oldest.position.y, 4 * oldest.age, 1e-3);

    // What the vehicle does when it stops: rate 0, the live particles play out.
    ParticleEmitter::EmissionModule* em = &dust.emission;
    // Rate 0 is not a stop: the emitter keeps playing, so setting the rate again later resumes the
    // dust without a call to Play. The youngest particle is about 0.5 s old after the next 30
    // frames and past its 1 s life after 45 more.
    em->rateOverTime = 0;
    e.RunFrames(30, 1.0f / 60);
    EXPECT_GT(dust.particleCount(), 0);
    EXPECT_TRUE(dust.isPlaying());
    e.RunFrames(45, 1.0f / 60);
    EXPECT_EQ(dust.particleCount(), 0);

    // Particles stay in the world where they were born while the emitter moves on.
    em->rateOverTime = 50;
    e.RunFrames(6, 1.0f / 60);
    dust.transform().SetPosition({20, 0, 0});
    e.RunFrames(6, 1.0f / 60);
    // The list runs from oldest to newest, so the front was born before the move and the back
    // after it.
    EXPECT_NEAR(dust.particles().front().position.x, 10, 1e-4);
    EXPECT_NEAR(dust.particles().back().position.x, 20, 1e-4);
    dust.Stop(true);
    EXPECT_EQ(dust.particleCount(), 0);
    EXPECT_FALSE(dust.isEmitting());
}

TEST(ParticleEmitterTest, BurstsRepeatEveryCycleAndLifetimeShapesColourAndSize) {
    engine::Engine e;
    GameObject& obj = e.CreateGameObject("Blast");
    auto& p = obj.AddComponent<ParticleEmitter>();
    p.playOnAwake = false;
    p.emission.rateOverTime = 0;
    // The second burst fires twice, 0.1 s apart, giving 5 at 1.0 s and 5 at 1.1 s. With 10 s
    // lifetimes nothing dies meanwhile, so counts only add up: 20, 25, 30, then 50.
    p.emission.bursts = {{0, 20, 1, 0.01f}, {1.0f, 5, 2, 0.1f}};
    p.duration = 2;
    p.startLifetime = {10, 10};
    p.maxParticles = 1000;
    p.colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
    p.sizeOverLifetime = Curve::Line(0, 1, 1, 3);
    p.Play();
    // The burst at time 0 comes out within Play itself, before any frame.
    EXPECT_EQ(p.particleCount(), 20);
    e.RunSeconds(1.05f);
    EXPECT_EQ(p.particleCount(), 25);
    e.RunSeconds(0.1f);
    EXPECT_EQ(p.particleCount(), 30);
    e.RunSeconds(1.0f);  // the next cycle starts at 2 s with the first burst again
    EXPECT_EQ(p.particleCount(), 50);

    // Halfway through its life the curve gives 2, which multiplies the particle's own size of 2;
    // the gradient likewise multiplies its colour.
    ParticleEmitter::Particle half;
    half.lifetime = 2;
    half.age = 1;
    half.size = 2;
    half.color = {1, 0, 0, 1};
    EXPECT_NEAR(p.ColorOf(half).a, 0.5f, 1e-5);
    EXPECT_NEAR(p.ColorOf(half).g, 0, 1e-5);
    EXPECT_NEAR(p.SizeOf(half), 4, 1e-5);

    p.looping = false;
    p.Play();
    e.RunSeconds(2.5f);
    EXPECT_FALSE(p.isPlaying()) << "a one-shot system ends after its duration";
}

TEST(ParticleEmitterTest, SameSceneSameParticles) {
    auto run = [] {
        engine::Engine e;
        ParticleEmitter& dust = MakeDust(e);
        dust.shape.spreadAngle = 40;
        dust.startSpeed = {2, 6};
        e.RunFrames(40, 1.0f / 60);
        // Returned by value, so the particles outlive the engine, which is destroyed here.
        return dust.particles();
    };
    const auto a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].position, b[i].position);
}

TEST(ParticleEmitterTest, ScreenEmittersAreDrawnWithTheirCanvas) {
    engine::Engine e;
    Canvas& canvas = MakeCanvas(e);
    Rect& wheel = MakeRect(e, "Wheel", canvas.transform(), {0.5f, 0.5f}, {}, {300, 300});
    wheel.gameObject().AddComponent<Image>();
    Rect& sparks = MakeRect(e, "Sparks", wheel.transform(), {0.5f, 0.5f}, {}, {10, 10});
    auto& p = sparks.gameObject().AddComponent<ParticleEmitter>();
    EXPECT_EQ(p.resolvedSpace(), ParticleEmitter::Space::Screen);
    e.Service<UiSystem>().UpdateLayout();
    const auto& items = e.Service<UiSystem>().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].emitter.get(), &p) << "drawn above its parent's image";
}
