#pragma once
// Advances the shared web client once per frame, at the start of the frame, so that replies are
// ready for the tasks that read them in the same frame. Create it with engine.Service<WebPoll>().

#include "platform/engine/Engine.h"

namespace services {

class WebPoll : public engine::Subsystem {
public:
    explicit WebPoll(engine::Engine&) {}
    void OnFrameStart() override;
};

}  // namespace services
