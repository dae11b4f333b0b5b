#pragma once
// Opening an address in the system browser (or whatever the desktop hands it to).
//
// Only absolute http:// and https:// addresses with a host are opened; anything else (other
// schemes, relative addresses, spaces, control or non-ASCII characters, which callers must
// percent-encode) is refused with an error in the log. On the desktop the address goes to
// `xdg-open` as its only argument, started without a shell, in its own process group; the game
// does not wait for it. Finished launchers are reaped by the next OpenUrl call or by
// ReapUrlLaunchers(), which the frame loop may call.

#include <functional>
#include <string>
#include <string_view>

namespace services {

// Starts the program that opens `url`; returns whether it was started. Only ever called with an
// address that passed IsOpenableUrl.
using UrlLauncher = std::function<bool(const std::string& url)>;

// Opens `url`; true when a launcher was started for it.
bool OpenUrl(std::string_view url);

// `text` percent-encoded as one value of a URL query or one segment of a path: letters, digits
// and "-_.~" stay, every other byte (UTF-8) becomes "%" and two uppercase hex digits.
std::string PercentEncode(std::string_view text);

// Empty when OpenUrl would accept `url`; otherwise why it would refuse it.
std::string CheckOpenableUrl(std::string_view url);
inline bool IsOpenableUrl(std::string_view url) { return CheckOpenableUrl(url).empty(); }

// Replaces the launcher (tests put a recorder here so that no browser opens); an empty function
// restores the desktop launcher. Returns the launcher that was in place.
UrlLauncher SetUrlLauncher(UrlLauncher launcher);

// Puts a launcher in place for the lifetime of the object, then restores the previous one.
class ScopedUrlLauncher {
public:
    explicit ScopedUrlLauncher(UrlLauncher launcher) : m_previous(SetUrlLauncher(std::move(launcher))) {}
    ~ScopedUrlLauncher() { SetUrlLauncher(std::move(m_previous)); }
    ScopedUrlLauncher(const ScopedUrlLauncher&) = delete;
    ScopedUrlLauncher& operator=(const ScopedUrlLauncher&) = delete;

private:
    UrlLauncher m_previous;
};

// The desktop launcher: posix_spawnp("xdg-open", url). True when the process started.
bool LaunchWithXdgOpen(const std::string& url);

// Collects the exit status of launchers that have finished, without waiting for running ones.
// Returns how many are still running.
int ReapUrlLaunchers();

}  // namespace services
