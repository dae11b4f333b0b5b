/*
 * Keeps a list of reminders and their channels, mirrors it to a JSON file and hands over those
 * whose time has come. The constructor loads the file, and changes to either list are followed by
 * a Store that rewrites it whole. DeliverDue takes due reminders out of the list, saves, and then
 * passes them to the deliverer, by default DeliverToDesktop. RunWaiter does the same from a loop
 * that builds a fresh object from the file on each round, so the file is what links it to the
 * process that scheduled the reminders. An empty path switches both loading and saving off.
 */
#include "platform/services/LocalNotifications.h"

#include <libnotify/notify.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/engine/Files.h"
#include "platform/engine/Log.h"

namespace services {

namespace {

using Clock = std::chrono::system_clock;

// A relative XDG_DATA_HOME is ignored in favour of HOME. With neither usable the path is empty,
// which makes the shared schedule live in memory only.
std::filesystem::path DefaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        return {};
    return base / "ravik" / "reminders.json";
}

// Held by pointer so that UseInMemory can swap the object. The swap destroys the old one, so a
// reference taken from Shared() earlier must not be used afterwards.
std::unique_ptr<LocalNotifications>& SharedSlot() {
    static std::unique_ptr<LocalNotifications> shared;
    return shared;
}

}  // namespace

LocalNotifications::LocalNotifications(std::filesystem::path file) : m_file(std::move(file)), m_deliver(&DeliverToDesktop) {
    Load();
}

LocalNotifications& LocalNotifications::Shared() {
    auto& slot = SharedSlot();
    if (!slot) slot = std::make_unique<LocalNotifications>(DefaultFile());
    return *slot;
}

void LocalNotifications::UseInMemory() { SharedSlot() = std::make_unique<LocalNotifications>(std::filesystem::path{}); }

void LocalNotifications::RegisterChannel(const NotificationChannel& channel) {
    for (auto& c : m_channels)
        if (c.id == channel.id) {
            c = channel;
            Store();
            return;
        }
    m_channels.push_back(channel);
    Store();
}

// Returns a copy, so the result stays valid when a later RegisterChannel makes the vector grow.
std::optional<NotificationChannel> LocalNotifications::Channel(const std::string& id) const {
    for (auto& c : m_channels)
        if (c.id == id) return c;
    return std::nullopt;
}

int LocalNotifications::Schedule(Notification n) {
    if (!Channel(n.channelId)) {
        engine::Log::Error("Reminder '" + n.title + "' not scheduled: channel '" + n.channelId + "' is not registered");
        return 0;
    }
    // Ids count up from 1, which leaves 0 free to mean refused. The id is set before the push so
    // that the stored copy carries it.
    n.id = m_nextId++;
    m_pending.push_back(n);
    Store();
    return n.id;
}

void LocalNotifications::CancelAll() {
    m_pending.clear();
    Store();
}

void LocalNotifications::Cancel(int id) {
    // The file is rewritten only if something was removed.
    if (std::erase_if(m_pending, [id](const Notification& n) { return n.id == id; }) > 0) Store();
}

std::vector<Notification> LocalNotifications::Pending() const { return m_pending; }

// Works in two passes: due reminders, including one due exactly at `now`, are first moved out of
// m_pending, and delivery starts once that loop is over. A deliverer may therefore schedule or
// cancel without upsetting an iterator.
int LocalNotifications::DeliverDue(Clock::time_point now) {
    std::vector<Notification> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->fireTime <= now) {
            due.push_back(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (due.empty()) return 0;
    // Saved before delivery, so a process that ends midway does not find the same reminders in the
    // file and show them again.
    Store();
    for (auto& n : due)
        if (m_deliver) m_deliver(n);
    return static_cast<int>(due.size());
}

void LocalNotifications::DeliverToDesktop(const Notification& n) {
    // Runs once, at the first delivery; later calls reuse the result, even a failed one.
    static bool ready = notify_init("Ravik");
    bool shown = false;
    if (ready) {
        NotifyNotification* note = notify_notification_new(n.title.c_str(), n.text.c_str(), nullptr);
        GError* error = nullptr;
        shown = notify_notification_show(note, &error);
        // libnotify allocates the error only on failure and leaves it to the caller to free; the
        // notification itself is released below in either case.
        if (error) g_error_free(error);
        g_object_unref(G_OBJECT(note));
    }
    engine::Log::Info("Reminder " + std::string(shown ? "shown" : "due (no desktop notifications here)") + ": " +
                      n.title + ": " + n.text);
}

int LocalNotifications::RunWaiter(const std::filesystem::path& file) {
    for (;;) {
        // Reading the file again each round is how changes made by another process are noticed. A
        // missing or unreadable file loads as an empty schedule and so ends the wait too.
        LocalNotifications schedule(file);
        auto pending = schedule.Pending();
        if (pending.empty()) return 0;
        auto next = pending.front().fireTime;
        // Reminders are kept in the order they were scheduled, not by time, so the earliest has to
        // be searched for.
        for (auto& n : pending) next = std::min(next, n.fireTime);
        auto now = Clock::now();
        // With 150 seconds to go this sleeps about 60, 60 and 30 seconds, reloading in between.
        if (next > now) {
            // Wake at least every minute so a schedule cleared by the game ends the wait promptly.
            std::this_thread::sleep_for(std::min<Clock::duration>(next - now, std::chrono::minutes(1)));
            continue;
        }
        schedule.DeliverDue(Clock::now());
    }
}

void LocalNotifications::Load() {
    if (m_file.empty()) return;
    std::ifstream in(m_file);
    // No file yet is normal and leaves the schedule empty without a log entry.
    if (!in) return;
    try {
        nlohmann::json j = nlohmann::json::parse(in);
        // Fields read with value() fall back to a default, while a missing id or fireTime makes
        // at() throw and rejects the whole file.
        for (auto& c : j.value("channels", nlohmann::json::array()))
            m_channels.push_back({c.at("id").get<std::string>(), c.value("name", ""), c.value("description", ""),
                                  c.value("importance", 3)});
        for (auto& r : j.value("reminders", nlohmann::json::array())) {
            Notification n;
            n.id = r.at("id").get<int>();
            n.channelId = r.value("channel", "");
            n.title = r.value("title", "");
            n.text = r.value("text", "");
            n.smallIcon = r.value("smallIcon", "");
            n.largeIcon = r.value("largeIcon", "");
            n.fireTime = Clock::time_point(std::chrono::seconds(r.at("fireTime").get<long long>()));
            // Keeps new ids clear of the loaded ones: after ids 3 and 7 the next is 8.
            m_nextId = std::max(m_nextId, n.id + 1);
            m_pending.push_back(n);
        }
    } catch (const std::exception& e) {
        engine::Log::Error("Reminder schedule " + m_file.string() + " is unreadable (" + e.what() +
                           "); starting with no reminders");
        // Entries read before the faulty one are already in the lists, so both are emptied to
        // avoid a half-loaded schedule.
        m_channels.clear();
        m_pending.clear();
    }
}

void LocalNotifications::Store() const {
    if (m_file.empty()) return;
    nlohmann::json j;
    j["channels"] = nlohmann::json::array();
    for (auto& c : m_channels)
        j["channels"].push_back({{"id", c.id}, {"name", c.name}, {"description", c.description}, {"importance", c.importance}});
    j["reminders"] = nlohmann::json::array();
    for (auto& n : m_pending)
        j["reminders"].push_back({{"id", n.id},
                                  {"channel", n.channelId},
                                  {"title", n.title},
                                  {"text", n.text},
                                  {"smallIcon", n.smallIcon},
                                  {"largeIcon", n.largeIcon},
                                  // Whole seconds, rounded up so that a reminder never fires early.
                                  {"fireTime", std::chrono::ceil<std::chrono::seconds>(
                                                   n.fireTime.time_since_epoch()).count()}});
    std::string error;
    // A failed write is only logged; the lists in memory stay as they are and the next Store
    // writes them in full again.
    if (!engine::WriteTextFileAtomically(m_file, j.dump(2) + "\n", error))
        engine::Log::Error("Reminder schedule not saved: " + error);
}

}  // namespace services
