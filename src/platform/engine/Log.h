#pragma once
// The platform log: info, warning and error lines. Game code writes diagnostics here; sinks decide
// where they go (standard error by default). Tests capture lines with Log::Capture.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Lines below this level are dropped by the default standard-error sink (not by captures).
    static void SetStderrLevel(LogLevel level);
    static void SetStderrEnabled(bool enabled);

    // Collects every line written while it lives (nested captures all see each line).
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        const std::vector<LogLine>& Lines() const { return m_lines; }
        bool Contains(std::string_view text) const;  // a line equal to text
        bool ContainsSubstring(std::string_view text) const;
        int Count(std::string_view text) const;
        void Clear() { m_lines.clear(); }

    private:
        friend class Log;
        std::vector<LogLine> m_lines;
    };

private:
    static std::vector<Capture*>& Captures();
};

}  // namespace engine
