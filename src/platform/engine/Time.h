#pragma once
// Engine time. "Frame time" is scaled by the global time scale; "unscaled" is not. Fixed physics
// steps consume scaled time in steps of fixedDeltaTime. Inside a fixed step, deltaTime() and
// time() report the fixed step and the fixed clock, so physics-step code reads consistent values.

namespace engine {

class Time {
public:
    float deltaTime() const { return m_inFixedStep ? m_fixedDeltaTime : m_deltaTime; }
    float unscaledDeltaTime() const { return m_unscaledDeltaTime; }
    float smoothDeltaTime() const { return m_smoothDeltaTime; }
    float fixedDeltaTime() const { return m_fixedDeltaTime; }
    // Game clock in seconds (scaled); the fixed clock inside a fixed step.
    double time() const { return m_inFixedStep ? m_fixedTime : m_time; }
    double fixedTime() const { return m_fixedTime; }
    // Real seconds since start-up, unaffected by the time scale (virtual in headless runs).
    double unscaledTime() const { return m_unscaledTime; }
    double realtimeSinceStartup() const { return m_unscaledTime; }
    float timeScale() const { return m_timeScale; }
    int frameCount() const { return m_frameCount; }
    bool inFixedStep() const { return m_inFixedStep; }
    // The longest frame the game clock advances by; longer frames are cut to this.
    float maximumDeltaTime() const { return m_maximumDeltaTime; }

    // Negative scales are treated as 0.
    void SetTimeScale(float scale) { m_timeScale = scale < 0 ? 0 : scale; }
    void SetFixedDeltaTime(float dt) { m_fixedDeltaTime = dt > 0 ? dt : m_fixedDeltaTime; }
    void SetMaximumDeltaTime(float dt) { m_maximumDeltaTime = dt > 0 ? dt : m_maximumDeltaTime; }

private:
    friend class Engine;
    float m_deltaTime = 0;
    float m_unscaledDeltaTime = 0;
    float m_smoothDeltaTime = 0;
    float m_fixedDeltaTime = 0.02f;
    float m_timeScale = 1;
    float m_maximumDeltaTime = 1.0f / 3.0f;
    double m_time = 0;
    double m_fixedTime = 0;
    double m_unscaledTime = 0;
    double m_fixedAccumulator = 0;
    int m_frameCount = 0;
    bool m_inFixedStep = false;
};

}  // namespace engine
