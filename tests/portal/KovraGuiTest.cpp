// The window's state machine and the client's close operations.

#include "PortalTest.h"
#include "ScriptedServer.h"

#include "portal/window/ClassFiniteStateMachine.h"

namespace portaltest {
namespace {

using portal::Kovra;
using User = portal::Kovra::User;

// A root type local to this test. The machine is instantiated on it, so the active state and both
// arguments of StateChanged come back as Base pointers, and the inherited constructors let First
// pass a callback on to portal::State.
struct Base : portal::State {
    using State::State;
};
// Traces every step of a state's life. The callback given to the State constructor runs before the
// state's own Enter, which is why "first:given-enter" precedes "first:enter" in the expected
// trace. It captures the constructor's parameter and not m_trace, because the base is built before
// the member is bound.
struct First : Base {
    explicit First(std::vector<std::string>& trace)
        : Base([&trace] { trace.push_back("first:given-enter"); }), m_trace(trace) {}
    void Enter() override { m_trace.push_back("first:enter"); }
    void Exit() override { m_trace.push_back("first:exit"); }
    void Update() override { m_trace.push_back("first:update"); }
    std::vector<std::string>& m_trace;
};
// Overrides Enter alone, so leaving it adds nothing to the trace: the re-entry further down shows
// up as two "second:enter" entries in a row.
struct Second : Base {
    explicit Second(std::vector<std::string>& trace) : m_trace(trace) {}
    void Enter() override { m_trace.push_back("second:enter"); }
    std::vector<std::string>& m_trace;
};
// Never added to the machine; it exists so that SetState has a type it cannot find.
struct Missing : Base {};

TEST(ClassFiniteStateMachine, EntersExitsLocksAndRefusesUnknownOrDoubleStates) {
    std::vector<std::string> trace;
    portal::ClassFiniteStateMachine<Base> fsm;
    fsm.AddState(std::make_unique<First>(trace));
    fsm.AddState(std::make_unique<Second>(trace));
    std::vector<std::pair<Base*, Base*>> changes;
    // Records each transition as a pair, so that the order of the changes and both ends of each
    // can be compared in one go.
    fsm.StateChanged.Add([&](Base* from, Base* to) { changes.emplace_back(from, to); });

    fsm.UpdateActiveState();  // nothing active: nothing runs
    First* first = fsm.SetState<First>();
    fsm.UpdateActiveState();
    Second* second = fsm.SetState<Second>();
    fsm.SetState<Second>();  // re-entering runs exit and enter again
    EXPECT_EQ(trace, (std::vector<std::string>{"first:given-enter", "first:enter", "first:update", "first:exit",
                                               "second:enter", "second:enter"}));
    // On the very first change there is no earlier state, and the new state is reported as both
    // ends: {first, first}. A re-entry looks the same, {second, second}, so a listener cannot tell
    // the two apart from the pair alone.
    EXPECT_EQ(changes, (std::vector<std::pair<Base*, Base*>>{{first, first}, {first, second}, {second, second}}));
    EXPECT_EQ(fsm.ActiveState(), second);
    EXPECT_EQ(*fsm.ActiveType(), std::type_index(typeid(Second)));

    // A locked machine refuses quietly: SetState returns null, throws nothing and leaves the
    // active state in place. Callers that use the returned pointer have to expect null.
    fsm.Locked = true;
    EXPECT_EQ(fsm.SetState<First>(), nullptr);
    EXPECT_EQ(fsm.ActiveState(), second);
    fsm.Locked = false;

    try {
        // The type is the key, not the object: a fresh instance of a type already added is
        // refused. The message carries the bare type name, without its namespace.
        fsm.AddState(std::make_unique<Second>(trace));
        ADD_FAILURE() << "expected an error";
    } catch (const portal::Exception& e) {
        EXPECT_STREQ(e.what(), "You have already defined a state of type: Second!");
    }
    try {
        fsm.SetState<Missing>();
        ADD_FAILURE() << "expected an error";
    } catch (const portal::Exception& e) {
        EXPECT_STREQ(e.what(), "You are trying to enter state: Missing, but it does not exist!");
    }
}

using KovraWindow = PortalTest;

// Fills the results and pending callbacks by hand, without the opening operations, so that a
// single CloseGui has all of them to deliver and their order can be read from one list.
TEST_F(KovraWindow, StartsClosedAndCloseGuiHandsEveryPendingCallbackItsOutcomeOnce) {
    Kovra& client = Kovra::I();
    portal::KovraGui& gui = *client.Gui;
    EXPECT_TRUE(gui.Cfsm.IsActive<portal::ClosedState>());
    EXPECT_FALSE(client.IsShowingGui());

    client.Highscores = {portal::Highscore{"Ann", "p1", 0, "now", 10, ""}};
    client.LeaderboardException = std::make_exception_ptr(portal::ApiException("board"));
    client.ProfileException = std::make_exception_ptr(portal::ApiException("profile"));
    User::Current = std::make_shared<User>();
    std::vector<std::string> calls;
    // Compares the user handed over with User::Current by pointer, so "login:current" proves that
    // the very same object was passed, and the missing ":error" that no exception came with it.
    client.ClosedLoginRegister = [&](Kovra::UserPtr user, std::exception_ptr e) {
        calls.push_back(std::string("login:") + (user == User::Current ? "current" : "other") + (e ? ":error" : ""));
    };
    client.ClosedProfile = [&](std::exception_ptr e) { calls.push_back("profile:" + portal::ErrorMessage(e)); };
    client.ClosedAutoLogin = [&](Kovra::UserPtr, std::exception_ptr) { calls.push_back("autologin"); };
    // The list and the stored exception travel together here: the callback receives the entries
    // that were on show as well as the error "board".
    client.ClosedLeaderboard = [&](const std::vector<portal::Highscore>& list, std::exception_ptr e) {
        calls.push_back("leaderboard:" + list.at(0).Nickname + ":" + portal::ErrorMessage(e));
        // A callback may open the window again; its new pending callback survives the close.
        client.ClosedProfile = [&](std::exception_ptr) { calls.push_back("profile again"); };
    };
    client.ClosedListAchievements = [&](std::exception_ptr) { calls.push_back("achievements"); };
    client.ClosedUserLevels = [&](std::exception_ptr) { calls.push_back("levels"); };

    gui.Cfsm.SetState<portal::ClosingState>();  // any open state
    EXPECT_TRUE(client.IsShowingGui());
    client.CloseGui();
    // The profile callback set from within the leaderboard callback runs in this same close,
    // between the leaderboard and the achievements. That makes seven calls from six callbacks set
    // at the start.
    EXPECT_EQ(calls, (std::vector<std::string>{"login:current", "profile:profile", "autologin", "leaderboard:Ann:board",
                                               "profile again", "achievements", "levels"}));
    EXPECT_TRUE(gui.Cfsm.IsActive<portal::ClosedState>());
    EXPECT_FALSE(client.IsShowingGui());
    // Each callback is dropped once it has been used, so a second close finds nothing pending and
    // the count stays at seven.
    client.CloseGui();
    EXPECT_EQ(calls.size(), 7u);
    // User::Current is static and outlives the test body, so the user made by hand is released
    // here.
    User::Current.reset();
}

TEST_F(KovraWindow, ClosingAppendsDotsAndCloses) {
    Kovra& client = Kovra::I();
    portal::KovraGui& gui = *client.Gui;
    gui.StatusText = "Login successful.";
    gui.Interactable = false;
    gui.Cfsm.SetState<portal::ClosingState>();
    // Entering the state appends ". Closing" to whatever the status line holds. The text already
    // ended in a full stop, hence the two dots in the middle.
    EXPECT_EQ(gui.StatusText, "Login successful.. Closing");
    // Entering the closing state also gives the controls back, although they were disabled just
    // before.
    EXPECT_TRUE(gui.Interactable);
    engine->RunSeconds(0.25f);
    EXPECT_EQ(gui.StatusText, "Login successful.. Closing..");
    EXPECT_TRUE(client.IsShowingGui());
    // 0.25 s and 0.15 s make 0.40 s in all. After the first stretch two dots have been added and
    // the window is still open; by the end of the second the third dot is there and the window has
    // closed, with its text kept.
    engine->RunSeconds(0.15f);
    EXPECT_EQ(gui.StatusText, "Login successful.. Closing...");
    EXPECT_FALSE(client.IsShowingGui());
}

TEST_F(KovraWindow, ErrorDisplay) {
    portal::KovraGui& gui = *Kovra::I().Gui;
    gui.Interactable = false;
    gui.ServerException(std::make_exception_ptr(portal::ServerException("Couldn't connect")));
    EXPECT_TRUE(gui.Interactable);
    EXPECT_EQ(gui.StatusText, "Please check your connection. The server may be down for maintenance.");
    EXPECT_EQ(gui.StatusTextColor(), portal::KovraGui::StatusRed);
    for (const char* message : {"Unknown key.", "Key missing"}) {
        // The previous call has just set this to true, so it is cleared again; otherwise the check
        // below would pass without the handler doing anything.
        gui.Interactable = false;
        gui.ApiException(std::make_exception_ptr(portal::ApiException(message)));
        EXPECT_TRUE(gui.Interactable);
        EXPECT_EQ(gui.StatusText, "Please check your connection. The server may be down for maintenance.");
    }
    // Any wording about keys was replaced by the connection text above. This message has none, so
    // it is shown word for word, in KovraBlue and not in the red of a connection failure.
    gui.ApiException(std::make_exception_ptr(portal::ApiException("Invalid email or password.")));
    EXPECT_EQ(gui.StatusText, "Invalid email or password.");
    EXPECT_EQ(gui.StatusTextColor(), portal::KovraGui::KovraBlue);
}

TEST_F(KovraWindow, EachKindOfRequestFailureReachesTheStatusLine) {
    ScriptedServer server;
    const std::string connection = "Please check your connection. The server may be down for maintenance.";
    // One row for each way a request can fail, with the text and colour the window should end up
    // with. The last row differs from the others in that a reply about an unknown data key leaves
    // the line alone.
    struct Case {
        const char* name;
        std::string url;
        Reply reply;
        std::string status;  // "" : the status line is left as it was
        engine::Color colour;
    } cases[] = {
        {"nothing listening", "http://127.0.0.1:9/x", {}, connection, portal::KovraGui::StatusRed},
        {"HTTP error", server.Url("/x"), Reply{500, "oops", "text/plain"}, connection, portal::KovraGui::StatusRed},
        {"portal error", server.Url("/x"), Reply{200, R"({"error":"Invalid email or password."})"},
         "Invalid email or password.", portal::KovraGui::KovraBlue},
        {"field errors", server.Url("/x"), Reply{200, R"({"errors":{"email":["is taken"]}})"}, "email is taken",
         portal::KovraGui::KovraBlue},
        {"unknown data key", server.Url("/x"), Reply{200, R"({"error":"Unknown key","key":"k"})"}, "",
         portal::KovraGui::StatusGrey},
    };
    Kovra& client = Kovra::I();
    portal::KovraGui& gui = *client.Gui;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.On("/x", c.reply);
        // Text and colour get known values before each request, so that the row expecting no
        // change can be told from one that writes something.
        gui.StatusText = "before";
        gui.SetStatusTextColor(portal::KovraGui::StatusGrey);
        gui.Interactable = false;
        bool done = false;
        // Runs the whole path from request to status line as a coroutine. The callback only marks
        // the end, because the result is judged by what the window shows.
        client.StartCoroutine(client.CR_ProcessAsync<int>(
            Kovra::GetWww(portal::Json::object(), c.url), [](const portal::Json&) { return 1; },
            [&](int, std::exception_ptr) { done = true; }));
        ASSERT_TRUE(RunUntil([&] { return done; }));
        EXPECT_TRUE(gui.Interactable);
        EXPECT_EQ(gui.StatusText, c.status.empty() ? "before" : c.status);
        EXPECT_EQ(gui.StatusTextColor(), c.colour);
    }
    // A reply that is not the JSON it claims to be is shown, although the reader's complaint
    // mentions a "key".
    server.On("/x", Reply{200, "{oops"});
    gui.StatusText = "before";
    bool done = false;
    client.StartCoroutine(client.CR_ProcessAsync<int>(Kovra::GetWww(portal::Json::object(), server.Url("/x")), nullptr,
                                                      [&](int, std::exception_ptr) { done = true; }));
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(gui.StatusText, "The server's reply could not be read. Please try again later.");
    // The last row of the loop left the colour at StatusGrey, so KovraBlue can only have been set
    // by this reply.
    EXPECT_EQ(gui.StatusTextColor(), portal::KovraGui::KovraBlue);
}

}  // namespace
}  // namespace portaltest
