// The Kovra client's single instance, initialisation, user reset, text utilities and host-page
// message handlers.

#include "PortalTest.h"

#include "platform/audio/AudioListener.h"
#include "platform/engine/GameObject.h"

namespace portaltest {
namespace {

using portal::Kovra;
using User = portal::Kovra::User;

using KovraSingleton = PortalTest;

// The first call to I() builds the client from the registered template, and later calls return the
// same object. The window component sits on the client's own game object.
TEST_F(KovraSingleton, CreatesTheClientFromItsTemplateOnce) {
    Kovra& client = Kovra::I();
    EXPECT_EQ(&client, &Kovra::I());
    EXPECT_EQ(client.gameObject().name(), "KOVRA(Kovra)");
    ASSERT_TRUE(client.Gui);
    EXPECT_EQ(client.Gui->GetComponent<Kovra>(), &client);
    EXPECT_FALSE(client.IsShowingGui());

    // It survives a scene load; a client placed in the new scene gives way to it.
    engine->RegisterScene(1, {"game", {[](engine::Engine& e) {
                                  engine::GameObject& placed = e.CreateGameObject("PlacedKovra");
                                  placed.AddComponent<Kovra>();
                              }}});
    engine->LoadScene(1);
    // Lets the load finish and the placed duplicate remove itself before the clients are counted.
    Frames(2);
    EXPECT_EQ(&Kovra::I(), &client);
    EXPECT_EQ(engine->FindObjectsOfType<Kovra>().size(), 1u);
}

TEST_F(KovraSingleton, FindsAClientPlacedInTheSceneAndKeepsItsName) {
    engine::GameObject& placed = engine->CreateGameObject("PortalClient");
    // Placed before the first call to I(), which then adopts it instead of creating one from the
    // template.
    Kovra& client = placed.AddComponent<Kovra>();
    EXPECT_EQ(&Kovra::I(), &client);
    EXPECT_EQ(client.gameObject().name(), "PortalClient");
}

TEST_F(KovraSingleton, MissingTemplateIsAnApiException) {
    engine::Engine bare;  // the current engine now, without the template
    try {
        Kovra::I();
        FAIL() << "expected ApiException";
    } catch (const portal::ApiException& e) {
        EXPECT_STREQ(e.what(), "Kovra Prefab not in a resources folder.");
    }
}

TEST_F(KovraSingleton, FirstRunWithoutAppIdIsReported) {
    engine::Log::Capture log;
    Kovra::I();
    // Kovra::I() itself does not throw for an empty id. The complaint is logged when the client
    // runs its first frame.
    Frames(1);
    EXPECT_TRUE(log.ContainsSubstring(
        "ApiException: KOVRA(Kovra)App-Id is empty!Make sure you initialize KOVRA using the Initialize function."));
}

using KovraInitialize = PortalTest;

TEST_F(KovraInitialize, SetsHeadersLeaderboardDefaultsAndStartsTheHandshake) {
    engine::Log::Capture log;
    // Moved away from its default so that the 1 expected below proves that initialising resets the
    // page.
    Kovra::I().LeaderboardPage = 7;
    Kovra& client = InitializedClient();
    EXPECT_EQ(Kovra::AppId, AppId());
    EXPECT_EQ(Kovra::Headers, (net::Headers{{"Content-Type", "application/json"}}));
    EXPECT_EQ(Kovra::TallyonHeaders, (net::Headers{{"Content-Type", "text/plain"}}));
    EXPECT_EQ(client.LeaderboardPage, 1);
    EXPECT_EQ(client.LeaderboardModeValue, Kovra::LeaderboardMode::AllTime);
    EXPECT_FALSE(client.AllowDuplicateLeaderboardResults);
    // The user prints as email, hyphen, nickname, so a lone hyphen is a user with neither.
    EXPECT_TRUE(log.Contains("KOVRA(Kovra)IsInitialized with User.Current = User: -"));
    EXPECT_TRUE(log.Contains("KOVRA(Kovra) (Tallyon) IsInitialized."));
    // The handshake stores the portal's name of the app.
    EXPECT_FALSE(Kovra::GameName().empty());
    // Nothing raised at first run once the id is set.
    EXPECT_FALSE(log.ContainsSubstring("App-Id is empty"));
}

// A repeated id is harmless, while a different one is logged and then thrown as an error. In both
// cases the first id and the service object made for it stay in use.
TEST_F(KovraInitialize, SecondCallWithTheSameIdOnlyLogsAndAnotherIdIsAnError) {
    Kovra::Initialize(AppId());
    // Kept as a plain pointer to compare identity: the second call must not build a new object.
    portal::Tallyon* api = portal::Tallyon::Api.get();
    {
        engine::Log::Capture log;
        EXPECT_NO_THROW(Kovra::Initialize(AppId()));
        EXPECT_TRUE(log.Contains("KOVRA(Kovra)App ID already initialized. Ignoring."));
        EXPECT_EQ(portal::Tallyon::Api.get(), api);
    }
    // A fresh capture, so the message checked below comes from the call with the other id and not
    // from the repeat above.
    engine::Log::Capture log;
    const std::string other = "0123456789abcdef01234567";
    try {
        Kovra::Initialize(other);
        FAIL() << "expected the two-ids error";
    } catch (const portal::Exception& e) {
        // Checks that the general exception type is thrown and not one derived from it.
        EXPECT_EQ(e.TypeName(), "Exception");
        EXPECT_EQ(std::string(e.what()), "KOVRA(Kovra)You have two or more App ID's!\nCurrent (In use) App-Id: " +
                                             AppId() + "\nOther:   " + other);
    }
    EXPECT_TRUE(log.Contains("KOVRA(Kovra)App ID already initialized. Ignoring."));
    EXPECT_EQ(Kovra::AppId, AppId());
}

// The id is stored before the advert option is refused, while the headers and the Tallyon object
// are set up after that point. A failed call therefore leaves the id set but the rest untouched.
TEST_F(KovraInitialize, PreloaderAdvertIsNotSupportedOnTheDesktopButTheIdStays) {
    try {
        Kovra::Initialize(AppId(), true);
        FAIL() << "expected NotSupportedException";
    } catch (const portal::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "Preloader Ads only works on WebGL && WebPlayer.");
    }
    EXPECT_EQ(Kovra::AppId, AppId());
    EXPECT_TRUE(Kovra::Headers.empty());
    EXPECT_FALSE(portal::Tallyon::Api);
}

// Each saved value has the app id at the end of its key. Initialising finds the old session, logs
// it out and writes the emptied user back, so the keys remain but hold empty text or zero.
TEST_F(KovraInitialize, EndsLoggedOutEvenWithASessionOfAnEarlierRun) {
    const std::string id = AppId();
    using storage::PlayerPrefs;
    PlayerPrefs::SetString("KovraApi.SessionToken" + id, "token-of-yesterday");
    PlayerPrefs::SetString("KovraApi.SessionCookie" + id, "cookie");
    PlayerPrefs::SetString("KovraApi.Nickname" + id, "Rider");
    PlayerPrefs::SetString("KovraApi.Email" + id, "rider@example.com");
    PlayerPrefs::SetString("KovraApi.Pid" + id, "p1");
    PlayerPrefs::SetInt("KovraApi.BestScore" + id, 900);
    PlayerPrefs::SetInt("KovraApi.CurrentScore" + id, 800);
    PlayerPrefs::SetInt("KovraApi.KovraPoints" + id, 70);
    // Another app's keys are not touched.
    PlayerPrefs::SetString("KovraApi.SessionToken" + std::string("ffffffffffffffffffffffff"), "theirs");

    Kovra::Initialize(id);
    ASSERT_TRUE(User::Current);
    EXPECT_FALSE(User::LoggedIn());
    for (const char* key : {"KovraApi.SessionToken", "KovraApi.SessionCookie", "KovraApi.Nickname", "KovraApi.Email",
                            "KovraApi.Pid"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(PlayerPrefs::HasKey(key + id));
        // The default differs from the expected value, so a deleted key would fail here instead of
        // passing as empty. The -1 below does the same for the numbers.
        EXPECT_EQ(PlayerPrefs::GetString(key + id, "absent"), "");
    }
    for (const char* key : {"KovraApi.BestScore", "KovraApi.CurrentScore", "KovraApi.KovraPoints"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(PlayerPrefs::GetInt(key + id, -1), 0);
    }
    EXPECT_EQ(PlayerPrefs::GetString("KovraApi.SessionToken" + std::string("ffffffffffffffffffffffff")), "theirs");
}

// With no session token there is nobody to log out, so a reset keeps the nickname and email and
// saves them. The scores and the typed password are cleared all the same.
TEST_F(KovraInitialize, ResetWhileLoggedOutKeepsTheNamesButZeroesScoresAndPassword) {
    Kovra::Initialize(AppId());
    Kovra& client = Kovra::I();
    User::Current->Nickname = "Rider";
    User::Current->Email = "rider@example.com";
    User::Current->Pid = "p1";
    User::SetBestScore(5);
    client.Gui->PasswordField = "secret";
    client.ResetUser();
    EXPECT_EQ(User::Current->ToString(), "User: rider@example.com-Rider");
    EXPECT_EQ(storage::PlayerPrefs::GetString("KovraApi.Nickname" + AppId()), "Rider");
    EXPECT_EQ(User::BestScore(), 0);
    EXPECT_EQ(client.Gui->PasswordField, "");

    // Quitting saves the current user.
    User::Current->Nickname = "Renamed";
    // No save is called for the new nickname, so quitting has to write it.
    engine->Quit();
    EXPECT_EQ(storage::PlayerPrefs::GetString("KovraApi.Nickname" + AppId()), "Renamed");
}

TEST(KovraPreconditions, AppIdAndLoginState) {
    // These tests have no fixture, so the static client state is reset here and again at the end
    // to keep it apart from other tests.
    Kovra::ResetProcessState();
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"app id", [] { Kovra::RequireAppId(); },
         "AppId is null or empty,please Initialise Kovra with your App-ID in Awake()"},
        {"logged in", [] { Kovra::RequireUserLoggedIn(true); }, "Operation requires user to be Logged in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Records the failure and goes on, where FAIL would return and skip both the remaining
            // cases and the final reset.
            ADD_FAILURE() << "expected InvalidOperationException";
        } catch (const portal::InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // With no user logged in the logged-out check passes. A user with nothing but a session token,
    // set below, already counts as logged in.
    EXPECT_NO_THROW(Kovra::RequireUserLoggedIn(false));
    User::Current = std::make_shared<User>();
    User::Current->SessionToken = "s";
    try {
        Kovra::RequireUserLoggedIn(false);
        ADD_FAILURE() << "expected InvalidOperationException";
    } catch (const portal::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Operation requires user to be Logged out.");
    }
    Kovra::ResetProcessState();
}

TEST(KovraText, RemoveQuotesAddQuotesAndFieldStrings) {
    // Only the first character decides. A leading quote removes the first and the last character,
    // whatever the last one is, so "ab with just an opening quote gives a; without a leading quote
    // the text comes back unchanged.
    const std::pair<const char*, const char*> removed[] = {
        {"\"ab\"", "ab"}, {"\"ab", "a"}, {"ab\"", "ab\""}, {"ab", "ab"}, {"\"\"", ""}};
    for (auto [in, out] : removed) {
        SCOPED_TRACE(in);
        EXPECT_EQ(Kovra::RemoveQuotes(in), out);
    }
    // Text too short to lose two characters is refused: the empty string and a single quote both
    // throw.
    EXPECT_THROW(Kovra::RemoveQuotes(""), std::invalid_argument);
    EXPECT_THROW(Kovra::RemoveQuotes("\""), std::invalid_argument);

    // Adds a quote on whichever side lacks one, so text that is already quoted does not change and
    // empty text becomes a bare pair.
    const std::pair<const char*, const char*> added[] = {
        {"ab", "\"ab\""}, {"\"ab", "\"ab\""}, {"ab\"", "\"ab\""}, {"\"ab\"", "\"ab\""}, {"", "\"\""}};
    for (auto [in, out] : added) {
        SCOPED_TRACE(in);
        EXPECT_EQ(Kovra::AddQuotes(in), out);
    }

    // Valid text is not empty and holds ASCII letters and digits alone. A space, an underscore or
    // the two UTF-8 bytes of an accented letter make it invalid.
    const std::pair<const char*, bool> fields[] = {{"", false},        {"Rider42", true}, {"Rider 42", false},
                                                   {"r\xC3\xA9", false}, {"a_b", false},    {"Z9", true}};
    for (auto [text, valid] : fields) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Kovra::IsValidFieldString(text), valid);
    }
}

using KovraHostPage = PortalTest;

// The full address is kept as the referrer, while the domain loses its scheme and everything from
// the first slash after the host.
TEST_F(KovraHostPage, RefererDomainCallbackStripsSchemesAndPath) {
    Kovra& client = Kovra::I();
    EXPECT_EQ(client.RefererDomainCallback("https://games.example.com/play/ravik?x=1"),
              "https://games.example.com/play/ravik?x=1");
    EXPECT_EQ(client.RefererDomain, "https://games.example.com/play/ravik?x=1");
    EXPECT_EQ(client.DomainName, "games.example.com");

    engine::Log::Capture log;
    // With no slash after the host the cut fails: the error is logged and the reply is empty, yet
    // both the referrer and the domain are already stored.
    EXPECT_EQ(client.RefererDomainCallback("http://bare.example.com"), "");
    EXPECT_EQ(client.RefererDomain, "http://bare.example.com");
    EXPECT_EQ(client.DomainName, "bare.example.com");
    EXPECT_TRUE(log.ContainsSubstring("KOVRA(Kovra) (Kovra) exception, failed to Get DomainURL "));

    EXPECT_EQ(client.UserAgentCallback("Mozilla/5.0"), "Mozilla/5.0");
    EXPECT_EQ(client.UserAgent, "Mozilla/5.0");
}

// The page sends its values as text. Text that is not a number leaves the current setting alone,
// which is why each bad value follows a good one whose effect must still be there.
TEST_F(KovraHostPage, TimeScaleAndVolumeFromThePage) {
    Kovra& client = Kovra::I();
    client.SetTimeScale("2");
    EXPECT_FLOAT_EQ(engine->time().timeScale(), 2.0f);
    client.SetTimeScale("fast");  // not a number: nothing changes
    EXPECT_FLOAT_EQ(engine->time().timeScale(), 2.0f);
    client.SetAudio("0");
    EXPECT_FLOAT_EQ(audio::AudioListener::volume(), 0.0f);
    client.SetAudio("loud");
    EXPECT_FLOAT_EQ(audio::AudioListener::volume(), 0.0f);
    // The volume is static, so ending at 1 also leaves full volume for whatever runs next.
    client.SetAudio("1");
    EXPECT_FLOAT_EQ(audio::AudioListener::volume(), 1.0f);
}

}  // namespace
}  // namespace portaltest
