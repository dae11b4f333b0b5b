#pragma once
// Reminders through the local-notifications service: the free-spin reminder one day after the free
// spin is used, and three "fuel restored" reminders one, two and three days ahead. Every reminder
// goes on channel "channel_id". Opening the game cancels every pending reminder, so a reminder only
// fires when the game stays closed until its time (the service's waiting helper delivers it then).
//
// The object is persistent and exists once. ReminderDelivery (added beside it) delivers reminders
// that fall due while the game runs.

#include <array>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/WallClock.h"

namespace services {
struct NotificationChannel;
}

namespace economy {

class MobileAndroidNotification : public engine::Component {
public:
    static inline engine::Handle<MobileAndroidNotification> instance;

    static constexpr const char* kChannelId = "channel_id";
    static constexpr const char* kTitle = "Ravik Quad Bike";
    static constexpr const char* kFreeSpinText = "Free Spin REWARD is waiting for you!";
    static constexpr const char* kFuelText = "Ravik Fuel Restored - Go Ride more tracks!";
    static constexpr const char* kSmallIcon = "my_custom_icon_id";
    static constexpr const char* kLargeIcon = "my_custom_large_icon_id";
    static services::NotificationChannel Channel();

    // Registers the channel and schedules the free-spin reminder one day from now.
    void PushFreeSpinNotification();
    // Registers the channel and schedules the fuel reminder 1, 2 and 3 days from now.
    void PushGameNotification();
    // The fuel reminders from the real refill time: when the tank will be full, then one and two
    // days after that. Replaces the fuel reminders this object scheduled before.
    void PushGameNotification(engine::WallClock::TimePoint fuelFullAt);
    // Cancels the fuel reminders this object scheduled (the player is back).
    void CancelGameNotifications();

    void Awake() override;
    void Start() override;
    std::string TypeName() const override { return "MobileAndroidNotification"; }

private:
    std::array<int, 3> Arrayint{};
    std::vector<int> m_fuelReminders;
};

// A component without behaviour.
class MobileNotification : public engine::Component {
public:
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "MobileNotification"; }
};

// Delivers the reminders that are due, once a second of real time, while the game runs.
class ReminderDelivery : public engine::Component {
public:
    static constexpr float kInterval = 1.0f;
    void Update() override;
    std::string TypeName() const override { return "ReminderDelivery"; }

private:
    float m_sinceLast = kInterval;  // the first frame checks at once
};

}  // namespace economy
