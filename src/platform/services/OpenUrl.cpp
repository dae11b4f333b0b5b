/*
 * Checks a web address and starts xdg-open on it without waiting. OpenUrl first collects finished
 * children, then runs CheckOpenableUrl, and only an address without a problem reaches the current
 * launcher, which SetUrlLauncher can replace. LaunchWithXdgOpen records the pid of each process it
 * starts, and ReapUrlLaunchers later removes those that have ended. The launcher and the pid list
 * are function-local statics shared by these functions, with no locking around them.
 */
#include "platform/services/OpenUrl.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/engine/Log.h"

// POSIX leaves it to the program to declare this variable; it is passed on so that xdg-open sees
// the game's environment.
extern char** environ;

namespace services {

namespace {

constexpr std::size_t kMaxUrlLength = 8192;

// A static inside the function is built on first use, so a call made during another file's static
// initialisation still finds a launcher.
UrlLauncher& CurrentLauncher() {
    static UrlLauncher launcher = &LaunchWithXdgOpen;
    return launcher;
}

std::vector<pid_t>& RunningLaunchers() {
    static std::vector<pid_t> pids;
    return pids;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Explicit ASCII ranges keep the answer independent of the locale, which isalnum would not.
bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '%';
}

bool IsPort(std::string_view port) {
    if (port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return port.empty() || std::stoi(std::string(port)) <= 65535;
}

// The address as it may appear in a log line: printable, and not endless.
std::string ForLog(std::string_view url) {
    std::string out;
    // Refused addresses are logged too and may hold any byte, so a line break, for instance, turns
    // into '?' and the entry stays on one line.
    for (char c : url.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 32 || u > 126) ? '?' : c;
    }
    if (url.size() > 200) out += "...";
    return out;
}

}  // namespace

// Meant for one component, not a whole address, since ':' and '/' are encoded as well. A space
// becomes %20 and the two UTF-8 bytes of é become %C3%A9.
std::string PercentEncode(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte above 127 would be negative and c >> 4 would index outside
        // `hex`; the cast keeps it between 0 and 15.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Goes from cheap tests to detailed ones and returns the first problem found. After the character
// loop the rest can rely on printable ASCII without spaces.
std::string CheckOpenableUrl(std::string_view url) {
    if (url.empty()) return "empty address";
    if (url.size() > kMaxUrlLength) return "address longer than " + std::to_string(kMaxUrlLength) + " characters";
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127) return "address contains a space, control or non-ASCII character";
    }
    std::string_view rest;
    if (StartsWithNoCase(url, "http://")) {
        rest = url.substr(7);
    } else if (StartsWithNoCase(url, "https://")) {
        rest = url.substr(8);
    } else {
        return "not an absolute http:// or https:// address";
    }
    // The authority ends at the first '/', '?' or '#'. If there is none, find_first_of gives npos
    // and substr takes everything.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Drops user information up to the last '@', so that its colon is not taken for the port
    // separator: user:pw@host:80 leaves host:80.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    std::string_view port;
    // An IPv6 host contains colons itself, so the brackets mark where it ends: [::1]:8080 gives
    // host ::1 and port 8080.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return "unclosed '[' in the host";
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return "unexpected text after the host";
            port = after.substr(1);
        }
        const bool ipv6 = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        });
        if (!ipv6) return "bad IPv6 host";
    } else {
        // Splits at the first colon, so any further one lands in the port and fails IsPort: a:1:2
        // has the port "1:2".
        auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
        if (host.empty()) return "no host";
        if (!std::all_of(host.begin(), host.end(), IsHostChar)) return "bad character in the host";
    }
    if (!IsPort(port)) return "bad port";
    return {};
}

bool OpenUrl(std::string_view url) {
    // Reaping on each call keeps finished launchers from piling up as zombies even if the frame
    // loop never does it.
    ReapUrlLaunchers();
    if (std::string problem = CheckOpenableUrl(url); !problem.empty()) {
        engine::Log::Error("OpenUrl refused \"" + ForLog(url) + "\": " + problem);
        return false;
    }
    return CurrentLauncher()(std::string(url));
}

UrlLauncher SetUrlLauncher(UrlLauncher launcher) {
    UrlLauncher previous = std::move(CurrentLauncher());
    // An empty function is swapped for the desktop launcher, so the slot is never left empty;
    // calling an empty std::function in OpenUrl would throw.
    CurrentLauncher() = launcher ? std::move(launcher) : UrlLauncher(&LaunchWithXdgOpen);
    return previous;
}

bool LaunchWithXdgOpen(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // The launcher gets no terminal input, default signal handling whatever the game changed,
    // and its own process group, so a Ctrl+C meant for the game does not close the browser.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
    sigset_t mask;
    sigemptyset(&mask);
    // The posix_spawn functions return an error number instead of setting errno. Each step runs
    // only if those before it succeeded, so rc keeps the first failure for the log message below.
    int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &mask);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
    // The setters above only store their values; without the matching flag the spawn ignores them.
    // Group 0 means a new group named after the child's own pid.
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    if (rc == 0) {
        std::string program = "xdg-open";
        // argv takes pointers to non-const char, so the strings are copied into local buffers that
        // last until the spawn returns.
        std::string argument = url;
        char* argv[] = {program.data(), argument.data(), nullptr};
        rc = posix_spawnp(&pid, "xdg-open", &actions, &attr, argv, environ);
    }
    // Both objects were initialised by this point, so they are released whether or not the spawn
    // worked.
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        engine::Log::Error(std::string("OpenUrl could not start xdg-open: ") + std::strerror(rc));
        return false;
    }
    // The pid is kept because a child that has ended stays a zombie until someone waits for it.
    RunningLaunchers().push_back(pid);
    return true;
}

int ReapUrlLaunchers() {
    auto& pids = RunningLaunchers();
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                  int status = 0;
                                  // Waits for the recorded pids one by one, so other children of
                                  // the game are left alone. WNOHANG returns 0 for a process still
                                  // running, which keeps it in the list, and an interrupted call
                                  // is tried again next time.
                                  pid_t r = waitpid(pid, &status, WNOHANG);
                                  // Gone also when someone else already collected it (ECHILD).
                                  return r == pid || (r < 0 && errno != EINTR);
                              }),
               pids.end());
    return static_cast<int>(pids.size());
}

}  // namespace services
