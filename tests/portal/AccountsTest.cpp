// Accounts: registration, login, logout and reset against the portal service, the branches a
// service may take (a registration without a session, the user record under "data" or as text,
// members in any letter case) against a scripted one, the window's pending login, the guest
// achievements unlocked at login, the points query and the automatic-login pieces.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "portal/achievements/AchievementUnlocker.h"
#include "portal/window/Screens.h"

namespace portaltest {
namespace {

using portal::Json;
using portal::Kovra;
using User = portal::Kovra::User;

// Returns a copy of the parsed value, so the result outlives the temporary that ParseJson hands
// back. The text must be valid JSON, because the value is dereferenced without a check.
Json Parse(const std::string& text) { return *services::ParseJson(text).value; }

// Records what a login or registration callback delivers. Counting the calls, rather than setting
// a flag, lets a test tell "not yet" (0) from "once" (1) and from a callback that fires twice.
struct UserOutcome {
    int calls = 0;
    Kovra::UserPtr user;
    std::exception_ptr error;
    // The lambda captures this, so the outcome must stay alive and in place until the callback has
    // run. A copy of the struct keeps the values of that moment and sees no later call.
    portal::ResultCallback<Kovra::UserPtr> Callback() {
        return [this](Kovra::UserPtr u, std::exception_ptr e) {
            ++calls;
            user = std::move(u);
            error = e;
        };
    }
};

// Reads the token from the stored preferences and not from the current user, so a test can check
// what was persisted separately from what is in memory.
std::string StoredSession() { return storage::PlayerPrefs::GetString(Kovra::PrefsKey(Kovra::SessionPrefsKey)); }

// ---------------------------------------------------------------------------------------------
// Against the portal service: only what the protocol promises.

using Accounts = PortalTest;

TEST_F(Accounts, RegisterLogoutAndLoginAgain) {
    const Account account = LoggedInClient();
    Kovra& client = Kovra::I();
    // A copy, not a reference: the logout below clears the current user, and the Pid is compared
    // again after the second login.
    const User registered = *Kovra::CurrentUser();
    EXPECT_EQ(registered.Nickname, account.nickname);
    EXPECT_EQ(registered.Email, account.email);
    EXPECT_FALSE(registered.Pid.empty());
    EXPECT_FALSE(registered.SessionCookie.empty());
    EXPECT_EQ(StoredSession(), registered.SessionToken);

    // The capture begins before the logout and stays open through the login, so the password
    // search at the end covers the log lines of both.
    engine::Log::Capture log;
    bool failed = false;
    // The callback ignores its argument, so any call made before the next check counts as a
    // failure, even one with a null error. A successful logout is expected to stay silent.
    client.Logout([&](std::exception_ptr) { failed = true; });
    EXPECT_FALSE(failed);
    EXPECT_FALSE(User::LoggedIn());
    EXPECT_TRUE(StoredSession().empty());
    EXPECT_EQ(client.Gui->StatusText, "Logged out.");
    EXPECT_TRUE(log.Contains("KOVRA(Kovra) clearing logged-in user's cache"));

    UserOutcome login;
    client.Login(account.email, account.password, login.Callback());
    ASSERT_TRUE(RunUntil([&] { return login.calls > 0; }));
    ASSERT_FALSE(login.error) << portal::ErrorFullText(login.error);
    EXPECT_TRUE(User::LoggedIn());
    EXPECT_EQ(login.user, Kovra::CurrentUser());
    EXPECT_EQ(login.user->Pid, registered.Pid);
    EXPECT_EQ(login.user->Nickname, account.nickname);
    // A few more frames give a wrongly repeated callback the chance to show up before the count is
    // checked.
    Frames(3);
    EXPECT_EQ(login.calls, 1);
    // The password appears in no log line.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(account.password), std::string::npos) << line.text;
}

TEST_F(Accounts, RefusedCredentialsReachTheCallbackAsApiErrors) {
    const Account account = LoggedInClient();
    Kovra& client = Kovra::I();
    // The account must exist at the service for a wrong password and a taken e-mail to be real
    // refusals, but Login and Register also demand a logged-out client. Hence the account is made
    // first and logged out here.
    client.Logout(nullptr);

    // Each case wraps its request in a function that takes the callback, so Login and Register can
    // share one set of checks.
    struct Case {
        const char* what;
        std::function<void(portal::ResultCallback<Kovra::UserPtr>)> call;
    };
    // Each row spoils one thing only. The last one registers the existing e-mail with a fresh
    // nickname, so the e-mail is the only clash.
    const Case cases[] = {
        {"wrong password", [&](auto cb) { client.Login(account.email, account.password + "x", cb); }},
        {"unknown e-mail", [&](auto cb) { client.Login("x" + account.email, account.password, cb); }},
        {"e-mail taken", [&](auto cb) { client.Register(account.email, account.password, UniqueName("n"), cb); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new outcome for each case starts at zero calls. With a shared one, the wait below
        // would end at once from the second case on.
        UserOutcome out;
        c.call(out.Callback());
        ASSERT_TRUE(RunUntil([&] { return out.calls > 0; }));
        EXPECT_TRUE(portal::ErrorIs<portal::ApiException>(out.error)) << portal::ErrorFullText(out.error);
        EXPECT_FALSE(portal::ErrorMessage(out.error).empty());
        EXPECT_FALSE(out.user);
        EXPECT_FALSE(User::LoggedIn());
        // The window's input has to be usable again after a refusal, or the player could not try a
        // second time.
        EXPECT_TRUE(client.Gui->Interactable);
    }
}

// Goes through three client states in order: no App-ID, logged in, logged out. In each, a broken
// precondition reaches the callback if there is one; with nullptr for a callback, it is thrown to
// the caller instead.
TEST_F(Accounts, PreconditionsGoToTheCallbackOrAreThrown) {
    Kovra& client = Kovra::I();
    UserOutcome noAppId;
    // Must come before LoggedInClient, while no App-ID is set. No frame is run before the result
    // is read, so the error has to arrive during the call itself.
    client.Login("a@example.com", "secret", noAppId.Callback());
    EXPECT_EQ(portal::ErrorMessage(noAppId.error),
              "AppId is null or empty,please Initialise Kovra with your App-ID in Awake()");
    EXPECT_THROW(client.Register("a@example.com", "secret", "nick", nullptr), portal::InvalidOperationException);

    LoggedInClient();
    const std::string loggedOut = "Operation requires user to be Logged out.";
    UserOutcome login, reg;
    client.Login("a@example.com", "secret", login.Callback());
    client.Register("a@example.com", "secret", "nick", reg.Callback());
    EXPECT_EQ(portal::ErrorMessage(login.error), loggedOut);
    EXPECT_EQ(portal::ErrorMessage(reg.error), loggedOut);
    EXPECT_TRUE(portal::ErrorIs<portal::InvalidOperationException>(login.error));

    client.Logout(nullptr);
    const std::string loggedIn = "Operation requires user to be Logged in.";
    std::exception_ptr logout, points;
    // Capturing starts after the successful logout above, so the cache message found below must
    // come from the refused calls. The cache is therefore cleared even when Logout reports that
    // nobody is logged in.
    engine::Log::Capture log;
    client.Logout([&](std::exception_ptr e) { logout = e; });
    client.GetKovraPoints([&](std::exception_ptr e) { points = e; });
    EXPECT_TRUE(log.Contains("KOVRA(Kovra) clearing logged-in user's cache"));
    EXPECT_EQ(portal::ErrorMessage(logout), loggedIn);
    EXPECT_EQ(portal::ErrorMessage(points), loggedIn);
    EXPECT_THROW(client.Logout(nullptr), portal::InvalidOperationException);
}

TEST_F(Accounts, ResetWhileLoggedOutKeepsTheRecordButZeroesTheScores) {
    InitializedClient();
    Kovra& client = Kovra::I();
    // A reference, so the checks after ResetUser look at the same record that was filled in here.
    User& user = *Kovra::CurrentUser();
    user.Nickname = "ann";
    user.Email = "ann@example.com";
    user.Pid = "p1";
    // Three different non-zero values, 5 + 6 + 7 = 18, so a single score left standing would keep
    // the sum below from being 0.
    User::SetCurrentScore(5);
    User::SetBestScore(6);
    User::SetKovraPoints(7);
    client.Gui->PasswordField = "typed";
    client.ResetUser();
    EXPECT_EQ(user.Nickname, "ann");
    EXPECT_EQ(user.Pid, "p1");
    EXPECT_EQ(User::CurrentScore() + User::BestScore() + User::KovraPoints(), 0);
    EXPECT_TRUE(client.Gui->PasswordField.empty());
    // The test itself never writes this preference; it set only the Email field, so the client
    // must have carried the address over to storage.
    EXPECT_EQ(storage::PlayerPrefs::GetString(Kovra::PrefsKey(Kovra::EmailPrefsKey)), "ann@example.com");
}

TEST_F(Accounts, PointsArriveOnceAPageHasReportedItsAddress) {
    LoggedInClient();
    Kovra& client = Kovra::I();
    // A total of -1 marks "not yet read". The final check for at least 0 passes only if the query
    // has overwritten it; the exact total is up to the service.
    User::SetKovraPoints(-1);
    int calls = 0;
    std::exception_ptr error;
    client.GetKovraPoints([&](std::exception_ptr e) {
        ++calls;
        error = e;
    });
    // The query waits for a page address instead of failing: after 30 frames there is neither a
    // result nor an error. RefererDomainCallback then releases it.
    Frames(30);
    EXPECT_EQ(calls, 0);  // no page yet
    client.RefererDomainCallback("https://games.example.com/ravik");
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    EXPECT_FALSE(error) << portal::ErrorFullText(error);
    EXPECT_GE(User::KovraPoints(), 0);
}

// ---------------------------------------------------------------------------------------------
// Against a scripted service: the branches the protocol leaves to a service.

class ScriptedAccounts : public PortalTest {
protected:
    // The order matters: the replies are scripted first, then the portal address is pointed at
    // this server, and only then is the client initialised, so its first request already finds an
    // answer.
    void SetUp() override {
        PortalTest::SetUp();
        // One route serves the whole of "/v1", told apart by the "section" member of the body.
        // Only "init" gets an app session; the rest, such as saved achievements, get a bare
        // success. A body without a section falls into that second group.
        server.On("/v1", [](const Received& r) {
            const Json body = Parse(r.body);
            if (body.value("section", "") == "init")
                return Reply{200, R"({"success":true,"errorcode":0,"appsession":"tok","appname":"Ravik"})"};
            return Reply{200, R"({"success":true,"errorcode":0})"};
        });
        url = std::make_unique<ScopedPortalUrl>(server.BaseUrl());
        InitializedClient();
    }
    void TearDown() override {
        // Members are destroyed in reverse order of declaration, which would take the server down
        // before url. Resetting it here ends the redirection while the server still exists.
        url.reset();
        PortalTest::TearDown();
    }
    // Starts a request, runs frames until its callback fires, then two more to catch a second
    // call. It uses EXPECT because the ASSERT macros return without a value and cannot be used in
    // a function that returns one. The caller gets a copy of the outcome.
    UserOutcome Run(const std::function<void(portal::ResultCallback<Kovra::UserPtr>)>& call) {
        auto out = std::make_shared<UserOutcome>();
        call(out->Callback());
        EXPECT_TRUE(RunUntil([&] { return out->calls > 0; }));
        Frames(2);
        EXPECT_EQ(out->calls, 1);
        return *out;
    }
    std::unique_ptr<ScopedPortalUrl> url;
    ScriptedServer server;
};

TEST_F(ScriptedAccounts, UserRecordsInEveryFormTheProtocolAllows) {
    struct Case {
        const char* what;
        const char* reply;
    };
    // The replies describe the same person and session in different shapes, so one set of
    // expectations fits them all. The second also carries an extra "level" member, which must not
    // disturb the reading.
    const Case cases[] = {
        {"user object", R"({"user":{"nickname":"Ann","email":"ann@example.com","pid":"p1"},"sessionKey":"s1","sessionCookie":"c1"})"},
        {"data object, other letter case",
         R"({"data":{"NickName":"Ann","EMAIL":"ann@example.com","Pid":"p1","level":3},"sessionKey":"s1","sessionCookie":"c1"})"},
        {"user as JSON text",
         R"({"user":"{\"nickname\":\"Ann\",\"email\":\"ann@example.com\",\"pid\":\"p1\"}","sessionKey":"s1","sessionCookie":"c1"})"},
        {"session inside the record", R"({"user":{"nickname":"Ann","email":"ann@example.com","pid":"p1","sessionToken":"s1","sessionCookie":"c1"}})"},
    };
    Kovra& client = Kovra::I();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass scripts the same path anew and relies on the new reply taking the place of the
        // previous one.
        server.On("/api/user_data/login", Reply{200, c.reply});
        UserOutcome out = Run([&](auto cb) { client.Login("ann@example.com", "secret1", cb); });
        ASSERT_FALSE(out.error) << portal::ErrorFullText(out.error);
        EXPECT_TRUE(User::LoggedIn());
        EXPECT_EQ(out.user->Nickname, "Ann");
        EXPECT_EQ(out.user->Email, "ann@example.com");
        EXPECT_EQ(out.user->Pid, "p1");
        // The token comes from the top-level "sessionKey" in the first three replies and from
        // "sessionToken" inside the record in the last.
        EXPECT_EQ(out.user->SessionToken, "s1");
        EXPECT_EQ(out.user->SessionCookie, "c1");
        // Without this logout the next pass would be refused, since Login requires a logged-out
        // user.
        client.Logout(nullptr);
    }
    // Parsing and writing the body again removes differences in spacing, while comparing the whole
    // text still catches an extra or missing member.
    const Json sent = Parse(server.Requests("/api/user_data/login").back().body);
    EXPECT_EQ(services::WriteJson(sent),
              R"({"app_id":")" + Kovra::AppId + R"(","login":"ann@example.com","password":"secret1"})");
}

TEST_F(ScriptedAccounts, RegistrationWithoutSessionIsFollowedByALogin) {
    // This reply names the user but has no session, so the client has to send a login with the
    // same credentials to obtain "s2". The caller still sees a single callback, which Run checks.
    server.On("/api/user_data/register", Reply{200, R"({"user":{"nickname":"Bo","email":"bo@example.com","pid":"p2"}})"});
    server.On("/api/user_data/login",
              Reply{200, R"({"user":{"nickname":"Bo","email":"bo@example.com","pid":"p2"},"sessionKey":"s2"})"});
    UserOutcome out = Run([](auto cb) { Kovra::I().Register("bo@example.com", "secret2", "Bo", cb); });
    ASSERT_FALSE(out.error) << portal::ErrorFullText(out.error);
    EXPECT_TRUE(User::LoggedIn());
    EXPECT_EQ(Kovra::CurrentUser()->SessionToken, "s2");
    // Compared as raw text, so the order of the members and the spacing count here too.
    EXPECT_EQ(server.Requests("/api/user_data/register")[0].body,
              R"({"app_id":")" + Kovra::AppId + R"(","email":"bo@example.com","nickname":"Bo","password":"secret2"})");
    auto logins = server.Requests("/api/user_data/login");
    // Exactly one follow-up login is allowed, and the assertion also guards the indexing below.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(Parse(logins[0].body)["login"], "bo@example.com");
    EXPECT_EQ(Parse(logins[0].body)["password"], "secret2");
}

TEST_F(ScriptedAccounts, ALoginWithoutSessionIsAnErrorNotALoop) {
    server.On("/api/user_data/register", Reply{200, R"({"user":{"nickname":"Bo","email":"bo@example.com"}})"});
    // The login reply lacks a session as well. If that led to another login, as it does after a
    // registration, the client would never stop asking.
    server.On("/api/user_data/login", Reply{200, R"({"user":{"nickname":"Bo","email":"bo@example.com"}})"});
    UserOutcome out = Run([](auto cb) { Kovra::I().Register("bo@example.com", "secret2", "Bo", cb); });
    EXPECT_TRUE(portal::ErrorIs<portal::ApiException>(out.error));
    EXPECT_FALSE(User::LoggedIn());
    // Ten further frames leave time for a repeated login to reach the server before the requests
    // are counted.
    Frames(10);
    EXPECT_EQ(server.Requests("/api/user_data/login").size(), 1u);
}

TEST_F(ScriptedAccounts, RefusalsInEitherErrorFormAndBrokenReplies) {
    struct Case {
        const char* reply;
        const char* message;  // nullptr: any ApiException
    };
    // All replies have status 200, so the body alone decides. With "errors", the message is the
    // field name joined to its first text: "email" and "has already been taken" give "email has
    // already been taken", and the nickname's complaint is not part of it. The last three are a
    // session without a user, a user that is an array, and text that is not JSON.
    const Case cases[] = {
        {R"({"error":"Invalid email or password."})", "Invalid email or password."},
        {R"({"errors":{"email":["has already been taken"],"nickname":["is too short"]}})", "email has already been taken"},
        {R"({"sessionKey":"s"})", nullptr},
        {R"({"user":[1,2]})", nullptr},
        {R"(<html>down</html>)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        server.On("/api/user_data/register", Reply{200, c.reply});
        UserOutcome out = Run([](auto cb) { Kovra::I().Register("bo@example.com", "secret2", "Bo", cb); });
        EXPECT_TRUE(portal::ErrorIs<portal::ApiException>(out.error)) << portal::ErrorFullText(out.error);
        if (c.message) {
            EXPECT_EQ(portal::ErrorMessage(out.error), c.message);
        }
        EXPECT_FALSE(User::LoggedIn());
    }
}

TEST_F(ScriptedAccounts, BadCredentialsAreRefusedBeforeAnythingIsSent) {
    // 250 letters plus the six characters of "@x.org" make an address of 256 characters, which
    // must be refused.
    const std::string longMail = std::string(250, 'a') + "@x.org";
    struct Case {
        std::string email, password, nickname;
    };
    // Each row has one bad field: empty, too long, outside ASCII (C3 A4 is a two-byte UTF-8
    // letter) or holding a line break. Some literals are split after \xA4 because a hex escape
    // takes in every hex digit that follows, and the "c" of "cret" or "ck" is one.
    const Case cases[] = {
        {"", "secret", "nick"},          {longMail, "secret", "nick"},
        {"\xC3\xA4@x.org", "secret", "nick"}, {"a\n@x.org", "secret", "nick"},
        {"a@x.org", "", "nick"},         {"a@x.org", std::string(300, 'p'), "nick"},
        {"a@x.org", "s\xC3\xA4" "cret", "nick"}, {"a@x.org", "secret", ""},
        {"a@x.org", "secret", "n\xC3\xA4" "ck"},
    };
    Kovra& client = Kovra::I();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email + " / " + c.nickname);
        UserOutcome reg, login;
        client.Register(c.email, c.password, c.nickname, reg.Callback());
        // Checked straight after the call with no frame run in between, so the refusal has to come
        // from the client's own validation.
        EXPECT_TRUE(portal::ErrorIs<portal::ArgumentException>(reg.error));
        if (!c.nickname.empty() && c.nickname == "nick") {
            client.Login(c.email, c.password, login.Callback());
            EXPECT_TRUE(portal::ErrorIs<portal::ArgumentException>(login.error));
        }
        EXPECT_TRUE(client.Gui->Interactable);
    }
    // Frames are run first so that a request merely queued by a refused call would have reached
    // the server before the lists are checked.
    Frames(5);
    EXPECT_TRUE(server.Requests("/api/user_data/register").empty());
    EXPECT_TRUE(server.Requests("/api/user_data/login").empty());
}

TEST_F(ScriptedAccounts, WindowLoginClosesTheWindowAndUnlocksTheGuestAchievements) {
    Kovra& client = Kovra::I();
    // Unlocked while logged out, so they are kept as guest achievements. The third repeats the
    // name "First finish" with another key: the list stays at two entries, and the saves checked
    // at the end show that "key-1" was kept.
    client.UnlockAchievement(portal::AchievementUnlocker("First finish", "key-1"));
    client.UnlockAchievement(portal::AchievementUnlocker("Ten crashes", "key-2"));
    client.UnlockAchievement(portal::AchievementUnlocker("First finish", "key-other"));
    ASSERT_EQ(client.GuestAchievements.size(), 2u);

    int windowCalls = 0;
    std::exception_ptr windowError;
    // This overload takes no credentials and opens the window in its register state. Its callback
    // stays pending through a refusal and reports only once the window's flow has succeeded.
    client.Register([&](std::exception_ptr e) {
        ++windowCalls;
        windowError = e;
    });
    ASSERT_TRUE(client.Gui->Cfsm.IsActive<portal::RegisterState>());

    // First a refusal: the window stays open with the message.
    server.On("/api/user_data/register", Reply{200, R"({"error":"Nickname taken"})"});
    UserOutcome direct;
    client.Register("bo@example.com", "secret2", "Bo", direct.Callback());
    // No callback reports the refusal, so the wait looks at its effects: the request has arrived
    // and the window accepts input again.
    ASSERT_TRUE(RunUntil([&] { return !server.Requests("/api/user_data/register").empty() && client.Gui->Interactable; }));
    Frames(3);
    EXPECT_TRUE(client.Gui->Cfsm.IsActive<portal::RegisterState>());
    EXPECT_EQ(client.Gui->StatusText, "Nickname taken");
    // The refusal is kept here while the window stays open, and the pending callback has not been
    // told about it.
    EXPECT_TRUE(client.LoginRegisterException);
    EXPECT_EQ(windowCalls, 0);

    server.On("/api/user_data/register",
              Reply{200, R"({"user":{"nickname":"Bo","email":"bo@example.com","pid":"p2"},"sessionKey":"s2"})"});
    client.Register("bo@example.com", "secret2", "Bo", direct.Callback());
    ASSERT_TRUE(RunUntil([&] { return windowCalls > 0; }));
    EXPECT_FALSE(windowError);
    EXPECT_TRUE(User::LoggedIn());
    EXPECT_TRUE(client.Gui->StatusText.starts_with("Login successful."));
    EXPECT_TRUE(client.GuestAchievements.empty());
    // The callback may run before the window is gone, so closing is awaited separately. The call
    // count is checked afterwards to catch a second report on closing.
    ASSERT_TRUE(RunUntil([&] { return !client.IsShowingGui(); }));
    EXPECT_EQ(windowCalls, 1);
    EXPECT_EQ(direct.calls, 0);  // the window's flow reports through the window

    // Maps achievement name to key. It is rebuilt on every poll because the server's request list
    // holds everything received so far. Had "key-other" been sent after "key-1", it would have
    // replaced it and failed the comparison.
    std::map<std::string, std::string> saved;
    ASSERT_TRUE(RunUntil([&] {
        saved.clear();
        for (const auto& r : server.Requests("/v1")) {
            const Json body = Parse(r.body);
            if (body.value("section", "") == "achievements" && body.value("action", "") == "save")
                saved[body.value("achievement", "")] = body.value("achievementkey", "");
        }
        return saved.size() == 2;
    }));
    EXPECT_EQ(saved, (std::map<std::string, std::string>{{"First finish", "key-1"}, {"Ten crashes", "key-2"}}));
}

TEST_F(ScriptedAccounts, PointsAreReadFromThePlayersAddress) {
    server.On("/api/user_data/login",
              Reply{200, R"({"user":{"nickname":"Ann","email":"ann@example.com","pid":"p 1"},"sessionKey":"s1"})"});
    Run([](auto cb) { Kovra::I().Login("ann@example.com", "secret1", cb); });
    // The player's id contains a space, which cannot stand unescaped in an HTTP request line. The
    // route is written in the plain form, so this also checks that the id survives the trip.
    server.On("/api/v1/json/points/total/p 1", Reply{200, R"({"points":42})"});
    Kovra& client = Kovra::I();
    // Here the page address is reported before the query, so the query has nothing to wait for;
    // the earlier points test covers the opposite order.
    client.RefererDomainCallback("https://games.example.com/ravik");
    bool done = false;
    client.GetKovraPoints([&](std::exception_ptr e) {
        done = true;
        EXPECT_FALSE(e) << portal::ErrorFullText(e);
    });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(User::KovraPoints(), 42);
    EXPECT_EQ(server.Requests("/api/v1/json/points/total/p 1")[0].method, "GET");
}

// ---------------------------------------------------------------------------------------------
// Automatic login pieces (the desktop game runs in no web page).

TEST_F(ScriptedAccounts, AutomaticLoginPieces) {
    Kovra& client = Kovra::I();
    UserOutcome out;
    // Refused during the call, with the error given to the callback. The steps below therefore
    // drive the parts of the automatic login directly.
    client.AutoLogin(out.Callback());
    EXPECT_EQ(portal::ErrorMessage(out.error), "AutoLogin only works on WebGL && WebPlayer.");
    EXPECT_TRUE(portal::ErrorIs<portal::NotSupportedException>(out.error));

    // The page's answer logs the user in and saves it; the script address carries the cookie safely.
    client.AutoLoginResult(R"({"user":{"nickname":"Cy","email":"cy@example.com","pid":"p3"},"sessionKey":"s3","sessionCookie":"c&3"})");
    EXPECT_TRUE(User::LoggedIn());
    EXPECT_EQ(StoredSession(), "s3");
    // Every character that could end the parameter or the surrounding markup must be
    // percent-encoded: "&" becomes %26, the space %20, the quotes %22 and %27, and "</script>"
    // becomes %3C%2Fscript%3E. A bare "&" would cut the cookie short and begin another parameter.
    EXPECT_EQ(Kovra::AutoLoginAddress("c&3 \"'</script>"),
              Kovra::ApiUrl("api/user_data/autologin") + "?callback=kovra_autologin&app_id=" + Kovra::AppId +
                  "&sessionCookie=c%263%20%22%27%3C%2Fscript%3E");

    // A pending auto-login screen: a broken answer is its error; no answer in 5 s times out.
    client.Logout(nullptr);
    std::exception_ptr pending;
    int calls = 0;
    // Puts a pending callback in place, as an open auto-login screen would have. It is called anew
    // for each scenario while calls keeps counting, so the broken answer gives 1 and the timeout
    // 2.
    auto pend = [&] {
        client.ClosedAutoLogin = [&](Kovra::UserPtr, std::exception_ptr e) {
            ++calls;
            pending = e;
        };
    };
    pend();
    client.AutoLoginResult("not json");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(portal::ErrorIs<portal::ApiException>(pending));
    EXPECT_FALSE(User::LoggedIn());

    pend();
    // Entering this state locks the window's input; the timeout has to unlock it again, as the
    // last check shows.
    client.Gui->Cfsm.SetState<portal::AutoLoginState>();
    EXPECT_FALSE(client.Gui->Interactable);
    // Started by hand because AutoLogin is refused on this platform. No answer is delivered, so
    // the coroutine itself must end the wait and hand a TimeoutException to the pending callback.
    client.StartCoroutine(client.CR_AutoLoginTimeout());
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    EXPECT_EQ(portal::ErrorMessage(pending), "AutoLogin timed out.");
    EXPECT_TRUE(portal::ErrorIs<portal::TimeoutException>(pending));
    EXPECT_TRUE(client.Gui->Interactable);
}

}  // namespace
}  // namespace portaltest
