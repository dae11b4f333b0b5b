// The database going away under load (PostgreSQL only): requests fail with a clear 503, nothing
// acknowledged is lost, and the service serves again once the database is back.

#include "Database.h"
#include "ServiceFixture.h"

#include <atomic>
#include <mutex>
#include <set>

namespace standin_test {
namespace {

// Keeps four threads saving scores while the PostgreSQL cluster is killed and started again, then
// compares the acknowledged saves with the rows in the database. The main thread follows the
// outage through /healthz and the count of acknowledged saves, and moves on only when a condition
// holds or its wait runs out. The threads share a stop flag and two sets under one mutex; they are
// joined before the sets are read without it.
TEST(StandinOutage, ADatabaseCrashGivesClearErrorsLosesNoAcknowledgedSaveAndHeals) {
    if (!UsePostgres()) GTEST_SKIP() << "runs against PostgreSQL only (RAVIK_STANDIN_BACKEND=postgresql)";
    STANDIN_SKIP_WITHOUT_DATABASE();
    PostgresCluster& cluster = *PostgresCluster::Get();
    TempFolder dir;
    std::string db = FreshDatabase(dir, "o");
    StandinProcess process(db);

    // Four players save distinct scores back to back and keep the acknowledged ones.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::set<std::string> refusals;  // the error texts of refused saves
    std::vector<std::thread> players;
    for (int p = 0; p < 4; ++p) {
        players.emplace_back([&, p] {
            httplib::Client client("127.0.0.1", process.Port());
            client.set_read_timeout(20, 0);
            Tallyon t(client, kOtherApp);
            while (!stop && !t.Init().value("success", false)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The number rises after a failed save too, so an id is sent by one call only and
            // never reused.
            for (int i = 0; !stop; ++i) {
                std::string id = "outage-" + std::to_string(p) + "-" + std::to_string(i);
                std::string body = t.Body("leaderboards", "save", {{"playerid", id}, {"playername", id}, {"points", i},
                                                                    {"table", "outage"}});
                // Posted directly rather than through Call, because the status and the Retry-After
                // header are checked below.
                auto res = client.Post(("/v1?hash=" + Sign(body, t.Token())).c_str(), body, "text/plain");
                // Without a reply nobody knows whether the save was stored, so it counts as
                // neither acknowledged nor refused.
                if (!res) continue;
                Json reply = Json::parse(res->body, nullptr, false);
                std::lock_guard lock(mutex);
                if (res->status == 200 && reply.value("success", false)) {
                    acknowledged.insert(id);
                } else {
                    EXPECT_EQ(res->status, 503) << res->body;
                    EXPECT_EQ(res->get_header_value("Retry-After"), "1");
                    refusals.insert(reply.value("errormessage", res->body));
                }
            }
        });
    }
    auto count = [&] {
        std::lock_guard lock(mutex);
        return acknowledged.size();
    };
    // Tries up to 600 times, 50 ms apart, so about 30 seconds plus the time the condition itself
    // takes.
    auto waitFor = [](auto condition) {
        for (int i = 0; i < 600 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return condition();
    };
    httplib::Client probe("127.0.0.1", process.Port());
    ASSERT_TRUE(waitFor([&] { return count() >= 20; }));

    cluster.Kill();
    EXPECT_TRUE(waitFor([&] {
        auto health = probe.Get("/healthz");
        return health && health->status == 503 && health->body.find("database unavailable") != std::string::npos;
    }));
    // Taken while the database is down, so the 20 further saves awaited below show that saving has
    // resumed.
    std::size_t beforeReturn = count();
    cluster.Start();
    EXPECT_TRUE(waitFor([&] {
        auto health = probe.Get("/healthz");
        return health && health->status == 200;
    }));
    EXPECT_TRUE(waitFor([&] { return count() >= beforeReturn + 20; })) << "saves did not resume";
    stop = true;
    for (auto& t : players) t.join();

    EXPECT_TRUE(process.Alive());
    // Every refusal must carry the same text, whichever way the database failed.
    EXPECT_EQ(refusals.size(), 1u);
    if (!refusals.empty()) {
        EXPECT_EQ(*refusals.begin(), "Service temporarily unavailable (database); try again shortly.");
    }
    std::set<std::string> stored;
    // Reads the table directly, not through the service.
    standin::Database check(db);
    auto c = check.Acquire();
    auto q = c->Prepare("SELECT player_id FROM scores WHERE table_name = 'outage'");
    while (q->Step()) stored.insert(q->Text(0));
    // Checked in one direction only: a row may also be stored whose reply never reached the
    // player.
    for (const auto& id : acknowledged) EXPECT_EQ(stored.count(id), 1u) << "acknowledged save lost: " << id;
}

}  // namespace
}  // namespace standin_test
