#pragma once
// Local notifications: reminders scheduled by the game for a later local date and time.
//
// The schedule is kept in a small JSON file (written atomically), so reminders survive the game
// closing. A reminder whose time has come is delivered to the desktop notification system (over
// libnotify, when a notification server is reachable) or, when there is none, written to the log,
// and then forgotten. Delivery happens whenever DeliverDue runs: every frame while the game runs
// (the Service does that), and from a waiting helper process that the game leaves behind when it
// quits with reminders pending (see RunWaiter).
//
// Channels are registered by id; registering an id again only updates it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace services {

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;
};

struct Notification {
    int id = 0;  // given by Schedule
    std::string channelId;
    std::string title;
    std::string text;
    std::string smallIcon;
    std::string largeIcon;
    std::chrono::system_clock::time_point fireTime;
};

class LocalNotifications {
public:
    // A schedule kept in `file` (empty path: in memory only, for tests and headless runs).
    explicit LocalNotifications(std::filesystem::path file);

    // The schedule of this user ($XDG_DATA_HOME/ravik/reminders.json), or the in-memory one after
    // UseInMemory() (headless runs never leave reminders behind).
    static LocalNotifications& Shared();
    static void UseInMemory();

    void RegisterChannel(const NotificationChannel& channel);
    std::optional<NotificationChannel> Channel(const std::string& id) const;
    // Returns the new reminder's id; a reminder on a channel that was never registered is refused
    // (id 0, logged).
    int Schedule(Notification n);
    // Removes every scheduled reminder of the app.
    void CancelAll();
    // Removes one scheduled reminder (an id that is not pending changes nothing).
    void Cancel(int id);
    std::vector<Notification> Pending() const;
    // Delivers and forgets every reminder due at `now`; returns how many.
    int DeliverDue(std::chrono::system_clock::time_point now);

    // Where delivery goes; the default shows a desktop notification, or logs when that fails.
    using Deliverer = std::function<void(const Notification&)>;
    void SetDeliverer(Deliverer d) { m_deliver = std::move(d); }
    static void DeliverToDesktop(const Notification& n);

    // Sleeps until each pending reminder of `file` is due, delivers it, and returns when none is
    // left or the file's schedule was cancelled (the game cleared it). For the waiting helper process.
    static int RunWaiter(const std::filesystem::path& file);

    const std::filesystem::path& file() const { return m_file; }

private:
    void Load();
    void Store() const;
    std::filesystem::path m_file;
    std::vector<NotificationChannel> m_channels;
    std::vector<Notification> m_pending;
    int m_nextId = 1;
    Deliverer m_deliver;
};

}  // namespace services
