/*
 * Schedules the local reminders for the free spin and the fuel tank, and hands over those that
 * fall due while the game runs. Awake keeps a single object and puts a ReminderDelivery beside it;
 * Start then clears what is still pending. Fuel reminders scheduled from a refill time leave their
 * ids in m_fuelReminders, so a later call can withdraw exactly those.
 */
#include "economy/MobileAndroidNotification.h"

#include <chrono>

#include "platform/engine/Engine.h"
#include "platform/engine/Singleton.h"
#include "platform/services/LocalNotifications.h"

namespace economy {

using services::LocalNotifications;

services::NotificationChannel MobileAndroidNotification::Channel() {
    return services::NotificationChannel{kChannelId, "Default Channel", "Generic notifications", 4};
}

void MobileAndroidNotification::Awake() {
    if (!engine::KeepSingleInstance(*this, instance)) return;
    if (!GetComponent<ReminderDelivery>()) gameObject().AddComponent<ReminderDelivery>();
}

void MobileAndroidNotification::Start() {
    // A duplicate turned away in Awake may still get here; without this check its CancelAll would
    // wipe reminders the kept object has already scheduled.
    if (gameObject().destroying()) return;
    LocalNotifications::Shared().CancelAll();
}

namespace {
services::Notification Reminder(const char* text, engine::WallClock::TimePoint fireTime) {
    services::Notification n;
    n.channelId = MobileAndroidNotification::kChannelId;
    n.title = MobileAndroidNotification::kTitle;
    n.text = text;
    n.smallIcon = MobileAndroidNotification::kSmallIcon;
    n.largeIcon = MobileAndroidNotification::kLargeIcon;
    n.fireTime = fireTime;
    return n;
}
constexpr std::chrono::hours kDay{24};
}  // namespace

void MobileAndroidNotification::PushFreeSpinNotification() {
    LocalNotifications& service = LocalNotifications::Shared();
    service.RegisterChannel(Channel());
    service.Schedule(Reminder(kFreeSpinText, engine().wallClock().Now() + kDay));
}

void MobileAndroidNotification::PushGameNotification() {
    LocalNotifications& service = LocalNotifications::Shared();
    const auto now = engine().wallClock().Now();
    for (std::size_t i = 1; i <= Arrayint.size(); ++i) {
        service.RegisterChannel(Channel());
        service.Schedule(Reminder(kFuelText, now + kDay * static_cast<int>(i)));
    }
}

void MobileAndroidNotification::PushGameNotification(engine::WallClock::TimePoint fuelFullAt) {
    CancelGameNotifications();
    LocalNotifications& service = LocalNotifications::Shared();
    // Counting from 0 puts the first reminder at fuelFullAt itself: a tank full at 10:00 today
    // gives 10:00 today, tomorrow and the day after. Only the size of Arrayint matters.
    for (std::size_t i = 0; i < Arrayint.size(); ++i) {
        service.RegisterChannel(Channel());
        if (int id = service.Schedule(Reminder(kFuelText, fuelFullAt + kDay * static_cast<int>(i))); id != 0)
            m_fuelReminders.push_back(id);
    }
}

void MobileAndroidNotification::CancelGameNotifications() {
    for (int id : m_fuelReminders) LocalNotifications::Shared().Cancel(id);
    m_fuelReminders.clear();
}

void ReminderDelivery::Update() {
    // Unscaled time keeps deliveries going while the game's time scale is 0.
    m_sinceLast += time().unscaledDeltaTime();
    if (m_sinceLast < kInterval) return;
    m_sinceLast = 0;
    LocalNotifications::Shared().DeliverDue(engine().wallClock().Now());
}

}  // namespace economy
