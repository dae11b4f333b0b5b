/*
 * Hands each log line to every live capture first, then to standard error if that is enabled and
 * the level is high enough. The capture list and the two standard-error settings are shared by the
 * whole process.
 */
#include "platform/engine/Log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {
LogLevel g_stderrLevel = LogLevel::Info;
bool g_stderrEnabled = true;

const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}
}  // namespace

std::vector<Log::Capture*>& Log::Captures() {
    // Built on first use, so a capture made during static initialisation elsewhere still finds a
    // ready list.
    static std::vector<Capture*> captures;
    return captures;
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    for (Capture* c : Captures()) c->m_lines.push_back({level, std::string(text)});
    // Relies on LogLevel being declared in rising order of severity.
    if (g_stderrEnabled && level >= g_stderrLevel) {
        // A string_view need not end in a zero, so its length is passed as the precision.
        std::fprintf(stderr, "[%s] %.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
    }
}

void Log::SetStderrLevel(LogLevel level) { g_stderrLevel = level; }
void Log::SetStderrEnabled(bool enabled) { g_stderrEnabled = enabled; }

Log::Capture::Capture() { Captures().push_back(this); }
Log::Capture::~Capture() {
    auto& v = Captures();
    // Removes by value, so captures may end in any order.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool Log::Capture::Contains(std::string_view text) const { return Count(text) > 0; }

bool Log::Capture::ContainsSubstring(std::string_view text) const {
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

int Log::Capture::Count(std::string_view text) const {
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace engine
