/*
 * Stores analytics events as JSON lines and reads them back for the command line. Append builds a
 * line, opens the file if needed, rotates it when the line would pass the size limit and then
 * writes; the descriptor and the tracked size carry over between calls. Tail works from the files
 * alone and needs no open log. RunAnalyticsCommand checks its arguments, then prints what Tail
 * returns.
 */
#include "platform/services/AnalyticsLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"

namespace services {

namespace fs = std::filesystem;

namespace {

// Seconds and milliseconds come from the same clock reading, so they belong together: 1,500,250 ms
// after the epoch gives 1970-01-01T00:25:00.250Z.
std::string NowUtc() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return text;
}

// Reads the events of one file, appending them to `out` (keeping only the last `count`).
void ReadEvents(const fs::path& file, std::size_t count, std::deque<AnalyticsLog::Event>& out,
                std::vector<std::string>& problems) {
    std::ifstream in(file, std::ios::binary);
    // A missing file is not a problem to report: the rotated one exists only after a first
    // rotation.
    if (!in) return;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        auto bad = [&](const std::string& why) { problems.push_back(file.string() + " line " + std::to_string(number) + ": " + why + "; skipped"); };
        if (line.size() > AnalyticsLog::kMaxLineBytes) {
            bad("longer than " + std::to_string(AnalyticsLog::kMaxLineBytes) + " bytes");
            continue;
        }
        // With exceptions turned off, broken text such as a half-written line comes back as a
        // discarded value.
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            bad("not a JSON object");
            continue;
        }
        AnalyticsLog::Event e;
        bool ok = true;
        for (auto [member, field] : {std::pair{"time", &e.time}, {"kind", &e.kind}, {"name", &e.name}, {"value", &e.value}}) {
            auto it = j.find(member);
            if (it == j.end() || !it->is_string()) {
                bad(std::string("member \"") + member + "\" missing or not a text");
                ok = false;
                break;
            }
            *field = it->get<std::string>();
        }
        if (!ok) continue;
        out.push_back(std::move(e));
        // Dropping the oldest here bounds the memory used, however long the file is: with a count
        // of 3, the fourth event pushes out the first.
        if (out.size() > count) out.pop_front();
    }
}

}  // namespace

AnalyticsLog::AnalyticsLog(fs::path file, std::uintmax_t rotateBytes) : m_file(std::move(file)), m_rotateBytes(rotateBytes) {}

AnalyticsLog::~AnalyticsLog() {
    if (m_fd >= 0) ::close(m_fd);
}

// A relative or empty XDG_DATA_HOME is passed over and HOME is tried instead. Callers must check
// for the empty path.
fs::path AnalyticsLog::DefaultFile() {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    else
        return {};
    return base / "ravik" / "analytics.jsonl";
}

fs::path AnalyticsLog::RotatedFile(const fs::path& file) { return fs::path(file.string() + ".1"); }

bool AnalyticsLog::Open() {
    if (m_fd >= 0) return true;
    std::error_code ec;
    // An error here is not checked: if the folder is still missing, the open below fails and
    // Append reports it.
    if (m_file.has_parent_path()) fs::create_directories(m_file.parent_path(), ec);
    m_fd = ::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) return false;
    struct stat st{};
    // The file may hold events of earlier runs, so the count starts from its present size.
    m_size = ::fstat(m_fd, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
    return true;
}

bool AnalyticsLog::Append(std::string_view kind, std::string_view name, std::string_view value) {
    nlohmann::ordered_json j;
    j["time"] = NowUtc();
    j["kind"] = kind;
    j["name"] = name;
    j["value"] = value;
    // Invalid UTF-8 in a name is replaced rather than thrown on.
    const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    // Logs only the first of several failures in a row; a successful write arms the message again.
    // Closing the descriptor makes the next Append reopen the file and measure its size afresh,
    // which matters after a partial write.
    auto fail = [&](const std::string& what) {
        if (!m_failureLogged) engine::Log::Error("Analytics: " + what + " " + m_file.string() + ": " + std::strerror(errno));
        m_failureLogged = true;
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        return false;
    };
    if (!Open()) return fail("cannot open");
    // With a limit of 1048576 and 1048500 bytes in the file, a line of 76 bytes still fits and one
    // of 77 rotates first. The test for a size above 0 lets a line longer than the whole limit go
    // into an empty file instead of rotating that.
    if (m_size > 0 && m_size + line.size() > m_rotateBytes) {
        ::close(m_fd);
        m_fd = -1;
        std::error_code ec;
        fs::rename(m_file, RotatedFile(m_file), ec);
        // A failed rename loses no event: Open gets the same file again and the line is appended
        // past the limit.
        if (ec) engine::Log::Warning("Analytics: cannot rotate " + m_file.string() + ": " + ec.message());
        if (!Open()) return fail("cannot open");
    }
    // One write per line: O_APPEND keeps lines whole even with another writer.
    const ssize_t written = ::write(m_fd, line.data(), line.size());
    if (written != static_cast<ssize_t>(line.size())) return fail("cannot write to");
    m_size += line.size();
    m_failureLogged = false;
    return true;
}

std::vector<AnalyticsLog::Event> AnalyticsLog::Tail(const fs::path& file, std::size_t count,
                                                    std::vector<std::string>& problems) {
    std::deque<Event> events;
    if (count == 0) return {};
    // The rotated file holds the older events, so it must be read first. Both reads share one
    // deque: with a count of 10 and 3 events in the current file, the last 7 of the rotated one
    // remain.
    ReadEvents(RotatedFile(file), count, events, problems);
    ReadEvents(file, count, events, problems);
    return {events.begin(), events.end()};
}

std::string AnalyticsLog::FormatLine(const Event& e) {
    return e.time + "  " + e.kind + "  " + e.name + "  " + e.value;
}

int RunAnalyticsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage = "ravik analytics: usage: ravik analytics tail [-n N] [--file FILE]";
    if (args.empty() || args[0] != "tail") {
        err << usage << "\n";
        return 2;
    }
    std::size_t count = 10;
    fs::path file = AnalyticsLog::DefaultFile();
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Checked before either option reads args[++i], which keeps that index in range.
        if ((a == "-n" || a == "--file") && i + 1 >= args.size()) {
            err << "ravik analytics: option " << a << " needs a value\n";
            return 2;
        }
        if (a == "-n") {
            const std::string& v = args[++i];
            unsigned long long n = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // from_chars stops at the first character that is no digit, so "12x" leaves p short of
            // the end and is refused; a minus sign or an overflow sets ec.
            if (ec != std::errc() || p != v.data() + v.size() || n > 1000000) {
                err << "ravik analytics: -n must be a whole number from 0 to 1000000, not '" << v << "'\n";
                return 2;
            }
            count = static_cast<std::size_t>(n);
        } else if (a == "--file") {
            file = args[++i];
        } else {
            err << "ravik analytics: unknown option '" << a << "'\n" << usage << "\n";
            return 2;
        }
    }
    if (file.empty()) {
        err << "ravik analytics: cannot find the analytics file: neither XDG_DATA_HOME nor HOME is set\n";
        return 2;
    }
    std::error_code ec;
    if (!fs::exists(file, ec) && !fs::exists(AnalyticsLog::RotatedFile(file), ec)) {
        err << "ravik analytics: " << file.string() << ": no events recorded yet\n";
        return 0;
    }
    std::vector<std::string> problems;
    for (const AnalyticsLog::Event& e : AnalyticsLog::Tail(file, count, problems)) out << AnalyticsLog::FormatLine(e) << "\n";
    // Skipped lines go to err and leave the exit status at 0, so out carries nothing but events.
    for (const std::string& p : problems) err << "ravik analytics: " << p << "\n";
    return 0;
}

}  // namespace services
