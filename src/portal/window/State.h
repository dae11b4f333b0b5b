#pragma once
// A state of a ClassFiniteStateMachine: three action lists run on enter, every update and exit.
// Each list is the action given to the constructor (if any) followed by the state's own
// overridable Enter, Update or Exit.

#include <functional>
#include <vector>

namespace portal {

class State {
public:
    using Action = std::function<void()>;

    explicit State(Action enter = {}, Action update = {}, Action exit = {}) {
        if (enter) StateEnter.push_back(std::move(enter));
        StateEnter.push_back([this] { Enter(); });
        if (update) StateUpdate.push_back(std::move(update));
        StateUpdate.push_back([this] { Update(); });
        if (exit) StateExit.push_back(std::move(exit));
        StateExit.push_back([this] { Exit(); });
    }
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    std::vector<Action> StateEnter;
    std::vector<Action> StateUpdate;
    std::vector<Action> StateExit;

    virtual void Enter() {}
    virtual void Update() {}
    virtual void Exit() {}
};

}  // namespace portal
