/*
 * Exercises the reminder schedule: what one LocalNotifications object stores in its file, a later
 * object on the same path must load. Delivery is driven by times passed to DeliverDue, so those
 * checks need no waiting; only the waiter test runs on the real clock. One further test covers the
 * order in which the analytics recorder sees events.
 */
#include <gtest/gtest.h>

#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/services/Analytics.h"
#include "platform/services/LocalNotifications.h"

using namespace services;
using namespace std::chrono;

namespace {
// A file in a folder of this test program's, removed when the program ends.
std::filesystem::path TempFile(const char* name) {
    // One folder serves all callers, so each test needs a file name of its own. The remove lets a
    // test repeated in the same process start without a file.
    static const testsupport::TempFolder folder("ravik-notify");
    auto f = folder / name;
    std::filesystem::remove(f);
    return f;
}
}  // namespace

TEST(LocalNotifications, ScheduledRemindersPersistAndCancel) {
    auto file = TempFile("persist.json");
    const auto t0 = system_clock::time_point(seconds(1'800'000'000));
    {
        LocalNotifications n(file);
        n.RegisterChannel({"channel_id", "Default Channel", "Generic notifications", 4});
        n.RegisterChannel({"channel_id", "Default Channel", "Generic notifications", 4});  // harmless again
        // 0 means refused, while accepted reminders get a positive number. The count of two after
        // reopening shows that the refused one was not stored.
        EXPECT_EQ(n.Schedule({0, "nope", "t", "x", "", "", t0}), 0);  // unknown channel
        EXPECT_GT(n.Schedule({0, "channel_id", "Ravik Quad Bike", "Free Spin", "s", "l", t0 + hours(24)}), 0);
        EXPECT_GT(n.Schedule({0, "channel_id", "Ravik Quad Bike", "Fuel", "s", "l", t0 + hours(48)}), 0);
    }
    LocalNotifications reopened(file);
    ASSERT_EQ(reopened.Pending().size(), 2u);
    EXPECT_EQ(reopened.Pending()[0].text, "Free Spin");
    EXPECT_EQ(reopened.Pending()[1].fireTime, t0 + hours(48));
    EXPECT_EQ(reopened.Channel("channel_id")->importance, 4);
    reopened.CancelAll();
    // A new object reads the file again, which shows that CancelAll reached the disk and not just
    // the object's memory.
    EXPECT_TRUE(LocalNotifications(file).Pending().empty());
}

TEST(LocalNotifications, DeliversOnlyDueRemindersOnce) {
    LocalNotifications n({});
    std::vector<std::string> delivered;
    n.SetDeliverer([&](const Notification& x) { delivered.push_back(x.text); });
    n.RegisterChannel({"c", "C", "", 4});
    const auto t0 = system_clock::time_point(seconds(1'800'000'000));
    n.Schedule({0, "c", "T", "day 1", "", "", t0 + hours(24)});
    n.Schedule({0, "c", "T", "day 2", "", "", t0 + hours(48)});
    // A reminder is due at its exact time: nothing at 23 hours, "day 1" at 24. At 30 hours it is
    // not delivered again, and at 72 hours "day 2" still comes, a day late.
    EXPECT_EQ(n.DeliverDue(t0 + hours(23)), 0);
    EXPECT_EQ(n.DeliverDue(t0 + hours(24)), 1);
    EXPECT_EQ(n.DeliverDue(t0 + hours(30)), 0);
    EXPECT_EQ(n.DeliverDue(t0 + hours(72)), 1);
    EXPECT_EQ(delivered, (std::vector<std::string>{"day 1", "day 2"}));
}

TEST(LocalNotifications, UnreadableScheduleStartsEmpty) {
    auto file = TempFile("broken.json");
    { std::ofstream(file) << "{ not json"; }
    LocalNotifications n(file);
    EXPECT_TRUE(n.Pending().empty());
}

TEST(Analytics, RecorderSeesEventsInOrder) {
    Analytics::Recorder rec;
    Analytics::ProgressionEvent(ProgressionStatus::Complete, "Crashed");
    Analytics::ProgressionEvent(ProgressionStatus::Complete, "Crashed Level 53");
    EXPECT_EQ(rec.names(), (std::vector<std::string>{"Crashed", "Crashed Level 53"}));
}

TEST(LocalNotifications, WaiterDeliversWhenDueAndEndsWithAnEmptySchedule) {
    auto file = TempFile("waiter.json");
    {
        LocalNotifications n(file);
        n.RegisterChannel({"c", "C", "", 4});
        n.Schedule({0, "c", "Ravik Quad Bike", "soon", "", "", system_clock::now() + milliseconds(300)});
    }
    const auto start = steady_clock::now();
    EXPECT_EQ(LocalNotifications::RunWaiter(file), 0);
    // The wait must really happen. The bound is below 300 ms because the reminder's time was fixed
    // before the start was taken.
    EXPECT_GE(steady_clock::now() - start, milliseconds(250));
    EXPECT_TRUE(LocalNotifications(file).Pending().empty());
}
