// Opening addresses: which ones are accepted, and that the desktop launcher passes the address
// to xdg-open untouched and without a shell.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/services/OpenUrl.h"
#include "services/TempDir.h"

using services::OpenUrl;

TEST(OpenUrl, AcceptsOnlyAbsoluteHttpAddressesWithAHost) {
    const std::vector<std::string> accepted = {
        "http://example.com",
        "https://example.com/path?q=1&r=%20x#frag",
        "HTTPS://Example.COM:8443/",
        "http://127.0.0.1:8765/achievements/a.png",
        "http://[::1]:80/",
        "https://user@host.example/",
        "https://play.google.com/store/apps/details?id=com.ravik.trials",
    };
    // Besides missing hosts and other schemes, these cover a port above 65535, a port that is not
    // a number, malformed IPv6 brackets, and raw spaces, control characters and non-ASCII bytes. A
    // leading dash could be taken for an option by a program that gets the address as its
    // argument.
    const std::vector<std::string> refused = {
        "",
        "example.com",
        "//example.com/x",
        "http:/example.com",
        "http://",
        "http:///path",
        "http://:80/",
        "ftp://example.com/file",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "mailto:someone@example.com",
        "-https://example.com",
        "https://exa mple.com/",
        "https://example.com/\n",
        "https://example.com/\t",
        "https://ex\xc3\xa9.com/",
        "http://host:99999/",
        "http://host:port/",
        "http://[::1/",
        "http://[zz]/",
        "http://ho$t/",
    };
    std::vector<std::string> launched;
    // Stands in for the desktop launcher while in scope, so no browser opens, and reports success
    // for each address.
    services::ScopedUrlLauncher recorder([&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    engine::Log::Capture log;
    for (const std::string& url : accepted) {
        SCOPED_TRACE(url);
        EXPECT_EQ(services::CheckOpenableUrl(url), "");
        EXPECT_TRUE(OpenUrl(url));
    }
    EXPECT_EQ(launched, accepted);
    EXPECT_TRUE(log.Lines().empty());

    launched.clear();
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(services::IsOpenableUrl(url));
        // Cleared for each address, so the count below covers this refusal alone: one error line
        // each.
        log.Clear();
        EXPECT_FALSE(OpenUrl(url));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Error);
        EXPECT_EQ(log.Lines()[0].text.rfind("OpenUrl refused \"", 0), 0u) << log.Lines()[0].text;
    }
    // Refusal comes before the launcher is called, not after it.
    EXPECT_TRUE(launched.empty());
}

// A valid address is not enough for success: the launcher's own result is passed on to the caller.
TEST(OpenUrl, ReportsWhetherTheLauncherStarted) {
    services::ScopedUrlLauncher failing([](const std::string&) { return false; });
    EXPECT_FALSE(OpenUrl("https://example.com/"));
}

namespace {

// Puts a fake xdg-open first on PATH that records its arguments, one per line.
class FakeXdgOpen {
public:
    // The script writes the argument count and then each argument to a temporary file beside
    // itself, and moves it to its final name only when complete. Arguments can therefore take the
    // file's existence as the sign that everything is in it.
    FakeXdgOpen() {
        m_out = m_dir.Path() / "args.txt";
        const auto script = m_dir.Path() / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \""
                              << m_out.string() << "\"\n";
        // A file made by ofstream is not executable, and without the execute bit the script could
        // not be started through PATH.
        chmod(script.c_str(), 0755);
        if (const char* old = std::getenv("PATH")) m_oldPath = old;
        setenv("PATH", (m_dir.Path().string() + ":/usr/bin:/bin").c_str(), 1);
    }
    ~FakeXdgOpen() {
        if (m_oldPath) setenv("PATH", m_oldPath->c_str(), 1);
        else unsetenv("PATH");
    }

    // The recorded lines once the fake has run (waits up to 5 s).
    std::vector<std::string> Arguments() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!std::filesystem::exists(m_out) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::vector<std::string> lines;
        std::ifstream in(m_out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }

private:
    servicestest::TempDir m_dir;
    std::filesystem::path m_out;
    // Empty when PATH was not set at all, in which case the destructor unsets it again rather than
    // leaving an empty one.
    std::optional<std::string> m_oldPath;
};

}  // namespace

TEST(OpenUrl, DesktopLauncherPassesTheAddressVerbatimWithoutAShell) {
    FakeXdgOpen fake;
    // Shell metacharacters are legal in an address; no shell may ever see them.
    const std::string url = "https://example.com/a?x=$(touch%20pwned)&y=`touch%20pwned`;touch|pwned'\"";
    EXPECT_TRUE(OpenUrl(url));
    // The leading "1" is the argument count: the address arrived as a single argument, neither
    // split nor rewritten.
    EXPECT_EQ(fake.Arguments(), (std::vector<std::string>{"1", url}));
    EXPECT_FALSE(std::filesystem::exists(fake.Dir() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // The finished launcher is collected without blocking: a few polls see it gone.
    int running = 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The fake's output can appear before its process has ended, so the count of running launchers
    // may need some polls to reach 0. The deadline turns a launcher that is never collected into a
    // failed check.
    while ((running = services::ReapUrlLaunchers()) > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(running, 0);
}

TEST(OpenUrl, MissingXdgOpenIsAnErrorNotACrash) {
    const char* old = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    servicestest::TempDir empty;
    // PATH now names just an empty folder, so no xdg-open can be found, even on a machine that has
    // one.
    setenv("PATH", empty.Path().c_str(), 1);
    engine::Log::Capture log;
    EXPECT_FALSE(OpenUrl("https://example.com/"));
    // Restored before the last check; the EXPECT above does not leave the test on failure, so this
    // line is still reached.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(log.ContainsSubstring("OpenUrl could not start xdg-open: "));
}
