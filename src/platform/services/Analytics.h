#pragma once
// Analytics progression events. The game reports a few player actions as progression events with
// the status Complete and one name. Events go to the local event file when one is in use (the
// game's window uses analytics.jsonl, see AnalyticsLog) and to the registered sinks; with neither
// they are written to the log, so they stay visible to maintainers.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

enum class ProgressionStatus { Start, Complete, Fail };

class Analytics {
public:
    using Sink = std::function<void(ProgressionStatus, std::string_view name)>;

    static void Initialize();
    static bool initialized();
    static void ProgressionEvent(ProgressionStatus status, std::string_view name);

    // Adds a sink; returns its id for RemoveSink. With no sink the log receives the events.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    // Appends every later event to `file` (an empty path: no file, the default).
    static void UseFile(const std::filesystem::path& file);
    static std::filesystem::path file();
    // An event of another kind than progression (the attribution link's connects): to the file
    // only, or to the log without one.
    static void Record(std::string_view kind, std::string_view name, std::string_view value);

    // Collects the names of every event sent while it lives (for tests).
    class Recorder {
    public:
        Recorder();
        ~Recorder();
        Recorder(const Recorder&) = delete;
        Recorder& operator=(const Recorder&) = delete;
        const std::vector<std::string>& names() const { return m_names; }
        void Clear() { m_names.clear(); }

    private:
        int m_id;
        std::vector<std::string> m_names;
    };
};

}  // namespace services
