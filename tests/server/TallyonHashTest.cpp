// The score service's handshake and request hash: init issues the app's token of the day, and
// only a hash over the body and a token issued to the body's app is accepted.

#include "ServiceFixture.h"

namespace standin_test {
namespace {

class TallyonHash : public ServiceTest {};

TEST_F(TallyonHash, InitIssuesOneTokenPerAppAndDayThatLaterHandshakesNeverPushOut) {
    Tallyon first(Client(), kCatalogApp), other(Client(), kOtherApp);
    Json a = first.Init(), c = other.Init();
    ASSERT_TRUE(a.value("success", false)) << a;
    EXPECT_EQ(a["errorcode"], 0);
    EXPECT_EQ(a["appname"], "Test Rider");
    EXPECT_EQ(c["appname"], "Ravik");  // not in the catalog: registered with the default entry
    EXPECT_EQ(first.Token().size(), 64u);
    EXPECT_NE(first.Token(), other.Token());
    // Many later game runs of the app: the first run's token keeps signing.
    for (int i = 0; i < 300; ++i) {
        Tallyon later(Client(), kCatalogApp);
        ASSERT_TRUE(later.Init().value("success", false));
        if (i == 0) {
            EXPECT_EQ(later.Token(), first.Token());  // shared by the runs of the day
        }
    }
    EXPECT_TRUE(first.Call("gamevars", "load").value("success", false));

    Json bad = Tallyon(Client(), "short").Init();
    EXPECT_FALSE(bad.value("success", true));
    EXPECT_EQ(bad["errorcode"], 103);
}

TEST_F(TallyonHash, RejectsEveryHashButTheOneOverBodyAndToken) {
    Tallyon tallyon(Client(), kCatalogApp), foreign(Client(), kOtherApp);
    ASSERT_TRUE(tallyon.Init().value("success", false));
    ASSERT_TRUE(foreign.Init().value("success", false));
    std::string body = tallyon.Body("gamevars", "load", Json::object());
    std::string tampered = tallyon.Body("gamevars", "single", Json{{"name", "motd"}});
    std::string right = Sign(body, tallyon.Token());

    struct Case {
        const char* name;
        std::string hash;
        int code;
    };
    const std::vector<Case> cases = {
        {"no hash", "", 104},
        {"zeros", std::string(20, '0'), 105},
        {"body alone", Sign(body, ""), 105},
        {"the init marker", "1", 105},
        {"another app's token", Sign(body, foreign.Token()), 105},
        {"hash of another body", Sign(tampered, tallyon.Token()), 105},
        {"too short", right.substr(0, 19), 105},
        {"too long", right + "0", 105},
        {"full digest", Sign(body, tallyon.Token()) + std::string(44, '0'), 105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json reply = tallyon.Send(body, c.hash);
        EXPECT_EQ(reply["success"], false) << reply;
        EXPECT_EQ(reply["errorcode"], c.code);
        EXPECT_FALSE(reply.value("errormessage", "").empty());
    }
    Json ok = tallyon.Send(body, right);
    EXPECT_EQ(ok["success"], true) << ok;
    EXPECT_EQ(ok["errorcode"], 0);
    EXPECT_FALSE(ok.contains("errormessage"));

    Json unknown = tallyon.Call("leaderboards", "destroy");
    EXPECT_EQ(unknown["errorcode"], 106);
}

}  // namespace
}  // namespace standin_test
