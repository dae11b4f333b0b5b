#pragma once
// The one way game code reads the real date and time (fuel refill, daily spin, reminders).
// Tests replace it with a ManualClock.

#include <chrono>

namespace engine {

class WallClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~WallClock() = default;
    virtual TimePoint Now() const { return std::chrono::system_clock::now(); }
};

class ManualClock : public WallClock {
public:
    explicit ManualClock(TimePoint start = std::chrono::system_clock::now()) : m_now(start) {}
    TimePoint Now() const override { return m_now; }
    void Set(TimePoint t) { m_now = t; }
    void Advance(std::chrono::seconds s) { m_now += s; }

private:
    TimePoint m_now;
};

}  // namespace engine
