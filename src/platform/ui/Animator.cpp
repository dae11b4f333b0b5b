/*
 * Keeps one current state, held by name, and a running time in seconds that is never wrapped.
 * OnEnable enters the default state; after that Update advances the time, tests the transitions in
 * the order they were added, and ends either in Enter, which samples the new state, or in Apply,
 * which samples the current one. Parameters of every type are stored as floats, written by Set and
 * read by Get. While the current name is empty, Update does nothing but try the default state.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

namespace ui {

void Animator::AddState(std::string name, ClipPtr clip, float stateSpeed) {
    // Copied here because name is moved into the list further down.
    if (m_defaultState.empty()) m_defaultState = name;
    for (State& s : m_states)
        if (s.name == name) {
            // Adding a known name replaces its clip and speed in place, so names stay unique. The
            // running time is kept: if this state is current, the new clip carries on at the same
            // second.
            s.clip = std::move(clip);
            s.speed = stateSpeed;
            return;
        }
    m_states.push_back({std::move(name), std::move(clip), stateSpeed});
}

void Animator::AddClip(ClipPtr clip) {
    if (!clip) return;
    // The name is copied out first, since reading it in the same call that moves the clip would
    // depend on the order in which arguments are evaluated.
    std::string name = clip->name;
    AddState(std::move(name), std::move(clip));
}

void Animator::AddParameter(const std::string& name, ParameterType type, float defaultValue) {
    m_params[name] = Parameter{type, defaultValue, defaultValue};
}

const Animator::State* Animator::FindState(std::string_view name) const {
    for (const State& s : m_states)
        if (s.name == name) return &s;
    return nullptr;
}

void Animator::Set(const std::string& name, ParameterType type, float v) {
    auto it = m_params.find(name);
    if (it == m_params.end()) {
        engine::Log::Warning("Animator on '" + gameObject().name() + "': parameter '" + name + "' does not exist");
        return;
    }
    // Bools and triggers share If/IfNot, so either setter works on either kind, as players expect.
    const bool boolish = (type == ParameterType::Bool || type == ParameterType::Trigger) &&
                         (it->second.type == ParameterType::Bool || it->second.type == ParameterType::Trigger);
    const bool numeric = (type == ParameterType::Float || type == ParameterType::Int) &&
                         (it->second.type == ParameterType::Float || it->second.type == ParameterType::Int);
    if (!boolish && !numeric) {
        engine::Log::Warning("Animator on '" + gameObject().name() + "': parameter '" + name + "' has another type");
        return;
    }
    // Int parameters drop the fraction towards zero even through SetFloat: 2.7 becomes 2 and -2.7
    // becomes -2.
    it->second.value = it->second.type == ParameterType::Int ? std::trunc(v) : v;
}

float Animator::Get(const std::string& name) const {
    auto it = m_params.find(name);
    // An unknown name reads as 0 without a warning, so an IfNot condition on it holds.
    return it == m_params.end() ? 0.0f : it->second.value;
}

void Animator::Play(const std::string& state, float normalizedTime) {
    const State* s = FindState(state);
    if (!s) {
        engine::Log::Warning("Animator on '" + gameObject().name() + "': no state named '" + state + "'");
        return;
    }
    Enter(*s, normalizedTime);
}

void Animator::Enter(const State& s, float normalizedTime) {
    m_current = s.name;
    const float len = s.clip ? s.clip->Length() : 0;
    // On a 2 second clip, 0.25 starts at 0.5 seconds.
    m_time = len > 0 ? normalizedTime * len : 0;
    Apply();
}

float Animator::normalizedTime() const {
    const State* s = FindState(m_current);
    const float len = s && s->clip ? s->clip->Length() : 0;
    // A state without a clip, or with one of no length, counts as finished, so an exit time up to
    // 1 passes at once.
    return len > 0 ? m_time / len : 1.0f;
}

bool Animator::isPlaying() const {
    const State* s = FindState(m_current);
    if (!s || !s->clip) return false;
    return s->clip->loop || m_time < s->clip->Length();
}

void Animator::Apply() {
    const State* s = FindState(m_current);
    if (!s || !s->clip) return;
    const float len = s->clip->Length();
    float t = m_time;
    if (len > 0) {
        if (s->clip->loop) {
            t = std::fmod(t, len);
            // fmod keeps the sign of the time, which a negative speed can take below 0: -0.5 on a
            // 2 second clip becomes 1.5.
            if (t < 0) t += len;
        } else {
            t = std::clamp(t, 0.0f, len);
        }
    }
    s->clip->Sample(gameObject(), t);
}

bool Animator::Holds(const Condition& c) const {
    const float v = Get(c.parameter);
    switch (c.mode) {
        case Condition::Mode::If: return v != 0;
        case Condition::Mode::IfNot: return v == 0;
        case Condition::Mode::Greater: return v > c.threshold;
        case Condition::Mode::Less: return v < c.threshold;
        case Condition::Mode::Equals: return v == c.threshold;
        case Condition::Mode::NotEqual: return v != c.threshold;
    }
    return false;
}

void Animator::OnEnable() {
    for (auto& [name, p] : m_params) p.value = p.defaultValue;
    m_current.clear();
    m_time = 0;
    if (const State* s = FindState(m_defaultState)) Enter(*s, 0);
}

void Animator::Update() {
    if (m_current.empty()) {
        // States added after the animator was enabled: start the default one now.
        if (const State* d = FindState(m_defaultState)) Enter(*d, 0);
        return;
    }
    const float dt = updateMode == UpdateMode::UnscaledTime ? time().unscaledDeltaTime() : time().deltaTime();
    const State* s = FindState(m_current);
    // Time moves on before the transitions are tested, so an exit time reached in this frame can
    // fire in this frame.
    m_time += dt * speed * (s ? s->speed : 1.0f);

    for (const Transition& tr : m_transitions) {
        if (!tr.from.empty() && tr.from != m_current) continue;
        // Without this, a bool that stays true would restart the state every frame. A transition
        // that names its own state as the source may still re-enter it.
        if (tr.from.empty() && tr.to == m_current) continue;
        if (tr.conditions.empty() && !tr.hasExitTime) continue;  // would fire every frame
        if (tr.hasExitTime && normalizedTime() < tr.exitTime) continue;
        bool ok = true;
        for (const Condition& c : tr.conditions) ok = ok && Holds(c);
        if (!ok) continue;
        const State* target = FindState(tr.to);
        // Checked before any trigger is cleared, so a transition to an unknown state doesn't use
        // one up.
        if (!target) continue;
        // Triggers are spent only by the transition that is taken; until then, one that is set
        // stays set across frames.
        for (const Condition& c : tr.conditions) {
            auto it = m_params.find(c.parameter);
            if (it != m_params.end() && it->second.type == ParameterType::Trigger) it->second.value = 0;
        }
        Enter(*target, 0);
        return;
    }
    Apply();
}

}  // namespace ui
