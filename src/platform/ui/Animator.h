#pragma once
// An animation state machine for screen objects: named states that play clips, parameters
// (float, int, bool, trigger) and transitions between states on conditions over them.
//
// Each frame (Update) the current state's time advances by the frame time x speed x the state's
// speed (real time with UpdateMode::UnscaledTime), at most one transition is taken, and the
// state's clip is applied to the object and its descendants. Looping clips wrap; others hold
// their last frame. Play() switches at once and applies the new state's first frame in the same
// call. Transitions are instant (no blending).
//
// Enabling the animator (and activating its object) resets it like a fresh controller: parameters
// to their defaults and the default state from its start. Setting a parameter that was never
// added logs a warning and changes nothing.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/AnimationClip.h"

namespace ui {

class Animator : public engine::Component {
public:
    enum class UpdateMode { Normal, UnscaledTime };
    enum class ParameterType { Float, Int, Bool, Trigger };

    struct Condition {
        enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
        Mode mode = Mode::If;  // If/IfNot: a bool or trigger; the others compare with threshold
        std::string parameter;
        float threshold = 0;
    };
    struct Transition {
        std::string from;  // empty: from any state (never to the state it is already in)
        std::string to;
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 1;  // normalised time of the source state (1 = its end)
    };

    float speed = 1;
    UpdateMode updateMode = UpdateMode::Normal;

    // --- the controller (set up by the scene builder)
    void AddState(std::string name, ClipPtr clip, float stateSpeed = 1);
    // A state named after the clip.
    void AddClip(ClipPtr clip);
    // The first state added is the default unless set here.
    void SetDefaultState(std::string name) { m_defaultState = std::move(name); }
    void AddTransition(Transition t) { m_transitions.push_back(std::move(t)); }
    void AddParameter(const std::string& name, ParameterType type, float defaultValue = 0);
    bool HasState(std::string_view name) const { return FindState(name) != nullptr; }
    bool HasParameter(std::string_view name) const { return m_params.find(std::string(name)) != m_params.end(); }

    // --- parameters
    void SetFloat(const std::string& name, float v) { Set(name, ParameterType::Float, v); }
    void SetInteger(const std::string& name, int v) { Set(name, ParameterType::Int, static_cast<float>(v)); }
    void SetBool(const std::string& name, bool v) { Set(name, ParameterType::Bool, v ? 1.0f : 0.0f); }
    void SetTrigger(const std::string& name) { Set(name, ParameterType::Trigger, 1); }
    void ResetTrigger(const std::string& name) { Set(name, ParameterType::Trigger, 0); }
    float GetFloat(const std::string& name) const { return Get(name); }
    int GetInteger(const std::string& name) const { return static_cast<int>(Get(name)); }
    bool GetBool(const std::string& name) const { return Get(name) != 0; }

    // --- playback
    // Switches to the state at the given normalised time; unknown names log a warning.
    void Play(const std::string& state, float normalizedTime = 0);
    const std::string& currentStateName() const { return m_current; }
    bool IsInState(std::string_view name) const { return m_current == name; }
    // Seconds into the current state, and the same as a fraction of its clip (may exceed 1 for
    // a finished clip that does not loop, and counts loops for one that does).
    float stateTime() const { return m_time; }
    float normalizedTime() const;
    // The current state's clip still has frames to play (always true while looping).
    bool isPlaying() const;

    void OnEnable() override;
    void Update() override;

private:
    struct State {
        std::string name;
        ClipPtr clip;
        float speed = 1;
    };
    struct Parameter {
        ParameterType type;
        float value;
        float defaultValue;
    };
    const State* FindState(std::string_view name) const;
    void Enter(const State& s, float normalizedTime);
    void Apply();
    void Set(const std::string& name, ParameterType type, float v);
    float Get(const std::string& name) const;
    bool Holds(const Condition& c) const;

    std::vector<State> m_states;
    std::vector<Transition> m_transitions;
    std::map<std::string, Parameter, std::less<>> m_params;
    std::string m_defaultState;
    std::string m_current;
    float m_time = 0;
};

}  // namespace ui
