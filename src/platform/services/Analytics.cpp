/*
 * Routes analytics events through one process-wide state: an optional event file, the registered
 * sinks and an initialised flag that gates nothing here. Progression events go to the file first
 * and then to the sinks; other kinds bypass the sinks. The log takes an event when nothing else
 * does.
 */
#include "platform/services/Analytics.h"

#include <map>
#include <memory>

#include "platform/engine/Log.h"
#include "platform/services/AnalyticsLog.h"

namespace services {

namespace {
struct State {
    bool initialized = false;
    int nextId = 1;
    std::map<int, Analytics::Sink> sinks;
    std::unique_ptr<AnalyticsLog> file;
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
    if (s.file) s.file->Append("progression", name, StatusName(status));
    if (s.sinks.empty()) {
        // With a file in use the event is already stored, so the log stays quiet.
        if (!s.file)
            engine::Log::Info(std::string("Analytics progression event ") + StatusName(status) + ": " + std::string(name));
        return;
    }
    // Copy: a sink may add or remove sinks.
    auto sinks = s.sinks;
    for (auto& [id, sink] : sinks) sink(status, name);
}

int Analytics::AddSink(Sink sink) {
    auto& s = Get();
    // Ids are not reused after a removal, so an old id cannot remove a newer sink.
    int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void Analytics::RemoveSink(int id) { Get().sinks.erase(id); }

// Replacing the AnalyticsLog closes the old descriptor; the new one opens its file on the first
// Append.
void Analytics::UseFile(const std::filesystem::path& file) {
    Get().file = file.empty() ? nullptr : std::make_unique<AnalyticsLog>(file);
}

std::filesystem::path Analytics::file() {
    auto& s = Get();
    return s.file ? s.file->file() : std::filesystem::path();
}

void Analytics::Record(std::string_view kind, std::string_view name, std::string_view value) {
    auto& s = Get();
    if (s.file)
        s.file->Append(kind, name, value);
    else
        engine::Log::Info("Analytics " + std::string(kind) + " event: " + std::string(name) + " " + std::string(value));
}

Analytics::Recorder::Recorder() {
    // The sink holds `this`, so the destructor must remove it.
    m_id = AddSink([this](ProgressionStatus, std::string_view name) { m_names.emplace_back(name); });
}
Analytics::Recorder::~Recorder() { RemoveSink(m_id); }

}  // namespace services
