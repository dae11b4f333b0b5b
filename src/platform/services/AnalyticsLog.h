#pragma once
// The local analytics sink: every event appended as one JSON line to analytics.jsonl in the user's
// data folder ($XDG_DATA_HOME/ravik/analytics.jsonl):
//   {"time":"2026-12-25T03:01:02.120Z","kind":"progression","name":"Crashed Level 53","value":"Complete"}
// Each line is written with one write() as the event happens (no buffer in this process), so a
// killed game loses at most the event in flight. When the file would pass 1 MiB it is renamed to
// analytics.jsonl.1 (replacing the older one) and a new file begins.
//
// `ravik analytics tail [-n N] [--file FILE]` prints the last N events (default 10) of the file and
// its rotated predecessor, oldest first.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

class AnalyticsLog {
public:
    static constexpr std::uintmax_t kRotateBytes = 1024 * 1024;
    // Longer lines are not events of ours: the reader skips them.
    static constexpr std::size_t kMaxLineBytes = 16 * 1024;

    struct Event {
        std::string time;  // UTC, ISO 8601 with milliseconds
        std::string kind;  // "progression", "attribution"
        std::string name;
        std::string value;
    };

    explicit AnalyticsLog(std::filesystem::path file, std::uintmax_t rotateBytes = kRotateBytes);
    ~AnalyticsLog();
    AnalyticsLog(const AnalyticsLog&) = delete;
    AnalyticsLog& operator=(const AnalyticsLog&) = delete;

    // Appends one event stamped now; false (the first failure logged) when the file cannot be
    // written. A later call tries again.
    bool Append(std::string_view kind, std::string_view name, std::string_view value);
    const std::filesystem::path& file() const { return m_file; }

    // $XDG_DATA_HOME/ravik/analytics.jsonl (or under ~/.local/share); empty when no home is known.
    static std::filesystem::path DefaultFile();
    // The rotated predecessor of `file`.
    static std::filesystem::path RotatedFile(const std::filesystem::path& file);

    // The last `count` events of `file` and its predecessor, oldest first. Lines that are not
    // events are skipped and each is described in `problems` (file and line number).
    static std::vector<Event> Tail(const std::filesystem::path& file, std::size_t count,
                                   std::vector<std::string>& problems);
    static std::string FormatLine(const Event& event);

private:
    bool Open();
    std::filesystem::path m_file;
    std::uintmax_t m_rotateBytes;
    int m_fd = -1;
    std::uintmax_t m_size = 0;
    bool m_failureLogged = false;
};

// `ravik analytics ...` with the words after "analytics"; returns the exit status (2: bad usage).
int RunAnalyticsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace services
