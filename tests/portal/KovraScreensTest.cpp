// The window's screens driven through the GUI (a Dear ImGui context without a graphics card):
// opening operations, layout, the screens' texts, and what a failing service does to them.

#include <imgui.h>

#include "PortalTest.h"
#include "ScriptedServer.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "portal/window/ListScreens.h"
#include "portal/window/ProfileState.h"
#include "portal/window/SecretState.h"
#include "portal/window/Screens.h"
#include "support/ImGuiHarness.h"

namespace portaltest {
namespace {

using portal::Kovra;
using portal::KovraGui;
using User = portal::Kovra::User;

// Runs the real screens without a display. Frame advances the engine and draws one GUI pass, Click
// and Type are built from such frames, and RunFramesUntil keeps drawing while a request is under
// way. Positions are in the window's own layout units, worked out from the static rectangles of
// GuiState.
class KovraScreens : public PortalTest {
protected:
    void SetUp() override {
        // The harness is created after the base fixture and released before it, so the Dear ImGui
        // context exists only while the engine whose GUI it draws is set up.
        PortalTest::SetUp();
        imgui = std::make_unique<guitest::ImGuiHarness>();
    }
    void TearDown() override {
        imgui.reset();
        PortalTest::TearDown();
    }

    // One engine frame with its GUI pass.
    void Frame() {
        // The update comes first: the layout follows the screen there, and the GUI pass then draws
        // with the new positions.
        engine->Tick(1.0f / 60.0f);
        imgui->Frame([&] { engine->CallOnGUI(); });
    }
    // Takes three frames on purpose. Dear ImGui takes a click from a press and a later release
    // over the same item, so the pointer has to arrive first, and press and release each need a
    // frame of their own.
    void Click(float x, float y) {
        imgui->MoveMouse(x, y);
        Frame();
        imgui->SetMouseDown(true);
        Frame();
        imgui->SetMouseDown(false);
        Frame();
    }
    // Clicks into a field and types into it.
    void Type(float x, float y, const std::string& text) {
        // The click gives the field the keyboard focus; without it the text would go nowhere.
        Click(x, y);
        imgui->Type(text);
        Frame();
    }
    bool RunFramesUntil(const std::function<bool()>& done) {
        // The GUI pass is drawn inside the condition, so every poll of RunUntil also draws the
        // screen, and done() is asked only after that pass.
        return RunUntil([&] {
            imgui->Frame([&] { engine->CallOnGUI(); });
            return done();
        });
    }
    float cx() const { return KovraGui::GuiState::ScreenCenter.x; }
    float cy() const { return KovraGui::GuiState::ScreenCenter.y; }

    std::unique_ptr<guitest::ImGuiHarness> imgui;
};

// Each opening operation is tried with its requirement met or broken. A refusal goes to the
// callback at once and opens nothing, while a success keeps the callback until the window closes.
TEST_F(KovraScreens, OpeningOperationsEnterTheirScreenOrHandTheFailedRequirementOn) {
    Kovra& client = InitializedClient();
    KovraGui& gui = *client.Gui;
    struct Case {
        const char* name;
        bool loggedIn;
        std::function<void(portal::ErrorCallback)> open;
        const char* error;  // null: the screen opens
        std::function<bool()> shown;
    } cases[] = {
        {"Login", false, [&](auto cb) { client.Login(cb); }, nullptr, [&] { return gui.Cfsm.IsActive<portal::LoginState>(); }},
        {"Register", false, [&](auto cb) { client.Register(cb); }, nullptr,
         [&] { return gui.Cfsm.IsActive<portal::RegisterState>(); }},
        {"Profile", true, [&](auto cb) { client.Profile(cb); }, nullptr, [&] { return gui.Cfsm.IsActive<portal::ProfileState>(); }},
        {"SecretWindow", false, [&](auto cb) { client.SecretWindow(cb); }, nullptr,
         [&] { return gui.Cfsm.IsActive<portal::SecretState>(); }},
        {"Profile logged out", false, [&](auto cb) { client.Profile(cb); }, "Operation requires user to be Logged in.", nullptr},
        {"LoginRegister logged in", true, [&](auto cb) { client.LoginRegister(cb); },
         "Operation requires user to be Logged out.", nullptr},
        {"Register logged in", true, [&](auto cb) { client.Register(cb); }, "Operation requires user to be Logged out.",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.CloseGui();
        // The session token alone decides whether the user counts as logged in, so no real login
        // is needed here.
        User::Current->SessionToken = c.loggedIn ? "token" : "";
        std::vector<std::string> errors;
        c.open([&](std::exception_ptr e) { errors.push_back(portal::ErrorMessage(e)); });
        if (c.error) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
            EXPECT_FALSE(client.IsShowingGui());
            // With no callback to take the error, a refusal is thrown at the caller instead, and
            // the window still stays closed.
            EXPECT_THROW(c.open(nullptr), portal::InvalidOperationException);
            EXPECT_FALSE(client.IsShowingGui());
        } else {
            EXPECT_TRUE(c.shown());
            EXPECT_TRUE(client.IsShowingGui());
            client.CloseGui();
            // SecretWindow is the exception: its callback is not called when the window closes.
            EXPECT_EQ(errors.size(), c.name == std::string("SecretWindow") ? 0u : 1u);  // the closing callback, once
            EXPECT_EQ(errors, std::vector<std::string>(errors.size(), ""));
        }
    }

    // The shortcuts pass no callback: a refusal is logged and nothing opens.
    client.CloseGui();
    // Logged out, so that the shortcut for the profile, LeftShift with P, meets a refusal.
    User::Current->SessionToken.clear();
    engine::Log::Capture log;
    engine->input().SetKey(input::Key::LeftShift, true);
    engine->input().SetKey(input::Key::P, true);
    Frame();
    engine->input().BeginFrame();
    EXPECT_FALSE(client.IsShowingGui());
    EXPECT_TRUE(log.ContainsSubstring("Operation requires user to be Logged in."));
    // Only P is released. LeftShift stays down through the diagnostics shortcut and is still held
    // when U is pressed at the end.
    engine->input().SetKey(input::Key::P, false);
    engine->input().SetKey(input::Key::LeftControl, true);
    engine->input().SetKey(input::Key::LeftAlt, true);
    // Turns the configured letter into a key code by its distance from 'A': for 'C' that is 2, the
    // second key after A. It needs an upper-case letter and letter keys numbered in alphabetical
    // order.
    engine->input().SetKey(static_cast<input::Key>(static_cast<int>(input::Key::A) + (settings().diagnosticsKey - 'A')), true);
    Frame();
    EXPECT_TRUE(gui.Cfsm.IsActive<portal::SecretState>());
    engine->input().BeginFrame();
    for (input::Key k : {input::Key::LeftControl, input::Key::LeftAlt, input::Key::D}) engine->input().SetKey(k, false);
    engine->input().SetKey(static_cast<input::Key>(static_cast<int>(input::Key::A) + (settings().diagnosticsKey - 'A')), false);
    engine->input().SetKey(input::Key::U, true);
    Frame();
    // The list replaces the screen that was open without a close in between, and it opens although
    // nobody is logged in.
    EXPECT_TRUE(gui.Cfsm.IsActive<portal::ListUserLevelsState>());
}

// Opens the same screen at four sizes and checks that its box stays inside the screen and close to
// the middle.
TEST_F(KovraScreens, TheWindowFitsAndScalesFromSmallToLargeScreens) {
    Kovra& client = Kovra::I();
    KovraGui& gui = *client.Gui;
    // The last two rows differ only in width and share a scale of 1.5, so extra width does not
    // enlarge the window. The first row shows that a screen lower than 720 is not scaled below 1.
    struct Case {
        int width, height;
        float scale;
    } cases[] = {{800, 600, 1}, {1280, 720, 1}, {1920, 1080, 1.5f}, {2560, 1080, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        engine->SetScreenSize(c.width, c.height);
        EXPECT_FLOAT_EQ(gui.GuiScale(), c.scale);
        client.SecretWindow(nullptr);
        Frame();  // the update moves the layout with the screen
        // Rectangles are in scaled units, so the limits are too: 1920x1080 at 1.5 gives 1280 by
        // 720.
        const float w = static_cast<float>(c.width) / c.scale, h = static_cast<float>(c.height) / c.scale;
        gui.Cfsm.ActiveState()->UpdateRects();
        const ::gui::Rect box = KovraGui::GuiState::BoxRect;
        EXPECT_GE(box.x, 0);
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.xMax(), w);
        EXPECT_LE(box.yMax(), h);
        // The box may sit up to 8 units off the middle, so this is a tolerance and not an exact
        // position.
        EXPECT_NEAR(box.x + box.width / 2, w / 2, 8);
    }
}

TEST(KovraScreenTexts, TitlesTimesNamesAndRanks) {
    // 83456 ms is one minute (60000), 23 seconds (23000) and 456 ms, written with colons
    // throughout.
    EXPECT_EQ(portal::LeaderboardState::TimeText(83456), "01:23:456");
    EXPECT_EQ(portal::LeaderboardState::TimeText(0), "00:00:000");
    EXPECT_EQ(portal::LeaderboardState::NameText(""), "Anonymous");
    // Names are cut to 14 characters: a to t is 20 letters, and a to n remain. The next line shows
    // that a name of exactly 14 is left whole.
    EXPECT_EQ(portal::LeaderboardState::NameText("abcdefghijklmnopqrst"), "abcdefghijklmn");
    EXPECT_EQ(portal::LeaderboardState::NameText("abcdefghijklmn"), "abcdefghijklmn");
    EXPECT_EQ(portal::LeaderboardState::NameText("ééééééééééééééé"), "éééééééééééééé");  // characters, not bytes
    // The rank comes from the page and the row at ten entries a page: (3 - 1) * 10 + 0 + 1 = 21,
    // and row 9 of the same page gives 30.
    EXPECT_EQ(portal::LeaderboardState::RankText(3, 0), "<color=grey>21.</color>");
    EXPECT_EQ(portal::LeaderboardState::RankText(3, 9), "<color=grey>30.</color>");
}

TEST_F(KovraScreens, TitlesFollowTheAppNameAndTheBestTimeHeader) {
    Kovra& client = InitializedClient();
    KovraGui& gui = *client.Gui;
    // Sixteen characters are one too many for the title, which then leaves the name out altogether
    // instead of cutting it. Fifteen still fit.
    Kovra::SetGameName("abcdefghijklmnop");  // 16
    EXPECT_EQ(gui.Cfsm.GetState<portal::LoginState>()->Title(), "Login");
    EXPECT_EQ(gui.Cfsm.GetState<portal::RegisterState>()->Title(), "Register");
    Kovra::SetGameName("abcdefghijklmno");  // 15
    EXPECT_EQ(gui.Cfsm.GetState<portal::LoginState>()->Title(), "Login on abcdefghijklmno");
    EXPECT_EQ(gui.Cfsm.GetState<portal::RegisterState>()->Title(), "Register on abcdefghijklmno");

    auto* board = gui.Cfsm.GetState<portal::LeaderboardState>();
    EXPECT_EQ(board->HeaderText(), "<color=grey>Recent score:</color><color=#335EA7>  None yet</color>");
    User::SetCurrentScore(1200);
    EXPECT_EQ(board->HeaderText(), "<color=grey>Recent score:</color><color=#335EA7> 1200</color>");
    // Being logged in switches the header from the recent score to the personal best.
    User::Current->SessionToken = "token";
    client.TimerLeaderboard = true;
    User::SetBestScore(0);
    // On a timer table a best score of 0 means that no time has been set, so dashes stand in for
    // it.
    EXPECT_EQ(board->HeaderText(), "<color=grey>Personal best: --:--:--</color>");
    User::SetBestScore(83456);
    EXPECT_EQ(board->HeaderText(), "<color=grey>Personal best:</color><color=#335EA7> 01:23:456</color>");
    // The stored value is the same 83456 as before; the timer flag only decides whether it is
    // written as a time or as a plain number.
    client.TimerLeaderboard = false;
    EXPECT_EQ(board->HeaderText(), "<color=grey>Personal best:</color><color=#335EA7> 83456</color>");
}

TEST_F(KovraScreens, PageArrowsShowFromPageTwoAndOnAFullPage) {
    Kovra& client = InitializedClient();
    KovraGui& gui = *client.Gui;
    // A full page has ten entries, and only then may there be a next one. Nine entries on page 1
    // show neither arrow, ten show the right one, and page 2 shows the left one however few
    // entries it has.
    struct Case {
        std::size_t entries;
        std::int32_t page;
        bool left, right;
    } cases[] = {{9, 1, false, false}, {10, 1, false, true}, {3, 2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        // The order matters: entering the screen empties the list, so the entries go in
        // afterwards.
        gui.Cfsm.SetState<portal::LeaderboardState>();
        client.Highscores.assign(c.entries, portal::Highscore{"Ann", "p1", 0, "now", 1, ""});
        client.LeaderboardPage = c.page;
        Frame();
        const auto& content = KovraGui::GuiState::ContentRect;
        const float W = content.width;
        // These sums repeat the screen's layout, with 10 added to land inside the arrow and not on
        // its edge. They have to change together with it.
        const float arrowY = content.y + 273 + 11.2f + 10;
        Click(content.x + W / 3.2f + 31 + 10, arrowY);
        // A hidden arrow cannot be clicked, so the page number tells whether it was there: on page
        // 2 the click leads to 1, on page 1 nothing moves.
        EXPECT_EQ(client.LeaderboardPage, c.left ? c.page - 1 : c.page);
        client.LeaderboardPage = c.page;
        gui.Cfsm.SetState<portal::LeaderboardState>();  // a refresh empties the list
        client.Highscores.assign(c.entries, portal::Highscore{"Ann", "p1", 0, "now", 1, ""});
        Frame();
        Click(content.x + 2 * W / 3.2f - 15 + 10, arrowY);
        EXPECT_EQ(client.LeaderboardPage, c.right ? c.page + 1 : c.page);
        // A click on an arrow starts a read. Its reply is awaited here, so that it cannot change
        // the list in the middle of the next case.
        RunUntil([&] { return gui.Interactable; });
    }
}

TEST_F(KovraScreens, TheLoginScreenShowsServiceFailuresAndBadInputAndStaysUsable) {
    ScriptedServer server;
    // Declared after the server and so destroyed before it: the portal address is given up while
    // the server still exists.
    const ScopedPortalUrl url(server.BaseUrl() + "/");
    Kovra::Initialize(AppId());  // this service has no score service: no handshake to wait for
    Kovra& client = Kovra::I();
    KovraGui& gui = *client.Gui;
    struct Case {
        const char* name;
        std::string email;
        Reply reply;
        const char* status;  // a substring of the status line
    } cases[] = {
        {"junk", "ann@example.com", Reply{200, "{not json", "application/json"}, ""},
         {"rejected", "ann@example.com", Reply{200, R"({"error":"Invalid email or password."})"}, "Invalid email or password."},
        {"slow then down", "ann@example.com", Reply{503, "", "text/plain", std::chrono::milliseconds(700)},
         "Please check your connection."},
        {"empty e-mail", "", Reply{}, "must be"},
        {"non-ASCII e-mail", "änn@example.com", Reply{}, "must be"},
    };
    bool closed = false;
    client.LoginRegister([&](std::exception_ptr) { closed = true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.On("/api/user_data/login", c.reply);
        User::Current->Email = c.email;
        gui.PasswordField = "pw";
        // Cleared so that the wait below ends with a message from this attempt and not with the
        // one left by the case before.
        gui.StatusText.clear();
        const std::size_t before = server.Requests("/api/user_data/login").size();
        Frame();
        Click(cx() + 43 + 95, cy() + 24 + 17);  // "Login"
        // Only the delayed reply leaves time to see the controls disabled. The second click falls
        // into that gap and must not send a second request.
        if (c.reply.delay.count() > 0) {
            EXPECT_FALSE(gui.Interactable);  // the loading image shows, the controls are disabled
            Click(cx() + 43 + 95, cy() + 24 + 17);
        }
        ASSERT_TRUE(RunFramesUntil([&] { return gui.Interactable && !gui.StatusText.empty(); }));
        EXPECT_NE(gui.StatusText.find(c.status), std::string::npos) << gui.StatusText;
        EXPECT_TRUE(gui.Cfsm.IsActive<portal::LoginState>());
        EXPECT_FALSE(closed);
        // An upper bound, since input refused on the spot need not reach the server at all. For
        // the delayed case it proves that the extra click was ignored.
        EXPECT_LE(server.Requests("/api/user_data/login").size(), before + 1);
    }
    client.CloseGui();
    // The callback was held back through every failed attempt and is delivered only now, when the
    // window closes.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(gui.PasswordField.empty());  // not kept after the window closes
}

TEST_F(KovraScreens, TheLeaderboardClosesOnceAndTheCloseButtonWorksWhileARequestRuns) {
    Kovra& client = Kovra::I();
    KovraGui& gui = *client.Gui;
    gui.Cfsm.SetState<portal::LeaderboardState>();
    // Set after the state is entered, because entering empties the list; the callback below has to
    // receive this one entry.
    client.Highscores = {portal::Highscore{"Ann", "p1", 0, "now", 10, ""}};
    int calls = 0;
    client.ClosedLeaderboard = [&](const std::vector<portal::Highscore>& list, std::exception_ptr) {
        ++calls;
        EXPECT_EQ(list.size(), 1u);
    };
    client.CloseGui();
    client.CloseGui();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(gui.Cfsm.IsActive<portal::ClosedState>());

    client.SecretWindow(nullptr);
    gui.Interactable = false;  // a request is running
    // Both flags are raised first, so that the checks at the end show the close button resetting
    // them.
    client.TimerLeaderboard = client.ReverseLeaderboard = true;
    Frame();
    const ::gui::Rect box = KovraGui::GuiState::BoxRect;
    // Aims 12 units inside the close button, whose left edge lies 25 + 3 units in from the right
    // side of the box.
    Click(box.xMax() - 25 - 3 + 12, box.y + 3 + 9.26f + 12);
    EXPECT_FALSE(client.IsShowingGui());
    EXPECT_FALSE(client.TimerLeaderboard);
    EXPECT_FALSE(client.ReverseLeaderboard);
}

}  // namespace
}  // namespace portaltest
