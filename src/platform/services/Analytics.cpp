#include "platform/services/Analytics.h"

#include <map>

#include "platform/engine/Log.h"

namespace services {

namespace {
struct State {
    bool initialized = false;
    int nextId = 1;
    std::map<int, Analytics::Sink> sinks;
};
State& Get() {
    static State s;
    return s;
}
const char* StatusName(ProgressionStatus s) {
    switch (s) {
        case ProgressionStatus::Start: return "Start";
        case ProgressionStatus::Complete: return "Complete";
        case ProgressionStatus::Fail: return "Fail";
    }
    return "?";
}
}  // namespace

void Analytics::Initialize() { Get().initialized = true; }
bool Analytics::initialized() { return Get().initialized; }

void Analytics::ProgressionEvent(ProgressionStatus status, std::string_view name) {
    auto& s = Get();
    if (s.sinks.empty()) {
        engine::Log::Info(std::string("Analytics progression event ") + StatusName(status) + ": " + std::string(name));
        return;
    }
    // Copy: a sink may add or remove sinks.
    auto sinks = s.sinks;
    for (auto& [id, sink] : sinks) sink(status, name);
}

int Analytics::AddSink(Sink sink) {
    auto& s = Get();
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Analytics::RemoveSink(int id) { Get().sinks.erase(id); }

Analytics::Recorder::Recorder() {
    m_id = AddSink([this](ProgressionStatus, std::string_view name) { m_names.emplace_back(name); });
}
Analytics::Recorder::~Recorder() { RemoveSink(m_id); }

}  // namespace services
