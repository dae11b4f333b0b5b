// The portal window in the running game, in the real window, against the test program's portal
// service (one with the game's catalog): register, log out, log in, a ride's time on its level's leaderboard, the achievement
// list with its icons, and every screen drawn. Input arrives as SDL events, the way a player's
// does. With RAVIK_SCREENSHOT_DIR set, every screen is saved there as a PNG.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "flow/MenuManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/render/Window.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/Settings.h"
#include "platform/services/WebPoll.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"
#include "portal/accounts/User.h"
#include "portal/achievements/PlayerAchievement.h"
#include "portal/core/Kovra.h"
#include "portal/window/KovraGui.h"
#include "portal/window/ListScreens.h"
#include "portal/window/ProfileState.h"
#include "portal/window/Screens.h"
#include "portal/window/SecretState.h"
#include "PortalTest.h"
#include "scenes/Scenes.h"
#include "support/GraphicsDriver.h"
#include "support/StandinProcess.h"

namespace portaltest {
namespace {

using portal::Kovra;
using portal::KovraGui;
using User = portal::Kovra::User;

class PortalWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A service that holds the game's catalog, so that the game's achievements are there.
        url = std::make_unique<ScopedPortalUrl>(CatalogStandin().BaseUrl());
        Kovra::ResetProcessState();
        storage::PlayerPrefs::Use(&store);
        services::LocalNotifications::UseInMemory();
        try {
            window = &e.Service<render::Window>();
        } catch (const render::WindowError& err) {
            GTEST_SKIP() << "No OpenGL 3.3 context can be created on this machine: " << err.what();
        }
        testsupport::PinGraphicsDriver();
        window->SetSize(1280, 720);
        window->SetVSync(false);
        e.Service<services::WebPoll>();
        scenes::RegisterScenes(e);
        portal::RegisterKovraTemplate(e);
        if (const char* dir = std::getenv("RAVIK_SCREENSHOT_DIR")) shots = dir;
    }
    void TearDown() override {
        Kovra::ResetProcessState();
        storage::PlayerPrefs::Use(nullptr);
        url.reset();
    }

    void Frame() {
        e.input().BeginFrame();
        window->PumpEvents();
        e.Tick(1.0f / 60.0f);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    bool FramesUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
        }
        return true;
    }

    static void Push(SDL_Event ev) { SDL_PushEvent(&ev); }
    void Click(float x, float y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = static_cast<int>(x);
        ev.motion.y = static_cast<int>(y);
        Push(ev);
        Frame();
        ev = {};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = SDL_PRESSED;
        ev.button.clicks = 1;
        ev.button.x = static_cast<int>(x);
        ev.button.y = static_cast<int>(y);
        Push(ev);
        Frame();
        ev.type = SDL_MOUSEBUTTONUP;
        ev.button.state = SDL_RELEASED;
        Push(ev);
        Frames(2);
    }
    void Key(SDL_Keycode key, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.sym = key;
        ev.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        Push(ev);
    }
    void Chord(std::initializer_list<SDL_Keycode> keys) {
        for (SDL_Keycode k : keys) Key(k, true);
        Frame();
        for (SDL_Keycode k : keys) Key(k, false);
        Frames(2);
    }
    // Clicks into the field at (x, y) and types `text` into it.
    void Type(float x, float y, const std::string& text) {
        Click(x, y);
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        std::strncpy(ev.text.text, text.c_str(), sizeof ev.text.text - 1);
        Push(ev);
        Frames(2);
    }
    void Shot(const std::string& name) {
        Frames(2);
        if (!shots.empty()) window->SaveScreenshot(std::filesystem::path(shots) / (name + ".png"));
    }
    float cx() const { return KovraGui::GuiState::ScreenCenter.x; }
    float cy() const { return KovraGui::GuiState::ScreenCenter.y; }
    bool ClickUi(const std::string& path) {
        engine::GameObject* target = e.Find(path);
        EXPECT_NE(target, nullptr) << path;
        const bool clicked = target && e.Service<ui::UiSystem>().Click(*target);
        Frames(2);
        return clicked;
    }

    std::unique_ptr<ScopedPortalUrl> url;
    storage::KeyValueStore store = storage::KeyValueStore::InMemory();
    engine::Engine e;
    render::Window* window = nullptr;
    std::string shots;
};

TEST_F(PortalWindow, RegisterLogOutLogInSeeTheRideOnItsLeaderboardAndTheAchievements) {
    e.LoadScene(scenes::kGameScene);
    Frames(10);
    flow::MenuManager* manager = flow::MenuManager::Instance.get();
    ASSERT_NE(manager, nullptr);
    manager->LoadMainMenu();
    Frames(2);

    // The main menu's LOG IN opens the window's login; its link leads to the registration.
    ASSERT_TRUE(ClickUi("Canvas/MainMenu/Card/LogInButton"));
    Kovra& kovra = Kovra::I();
    KovraGui& gui = *kovra.Gui;
    ASSERT_TRUE(gui.Cfsm.IsActive<portal::LoginState>());
    Shot("login");
    Click(cx() + 74 + 40, cy() + 110 + 9);
    ASSERT_TRUE(gui.Cfsm.IsActive<portal::RegisterState>());

    const std::string nickname = UniqueName("rider");
    const std::string email = nickname + "@example.com";
    Type(cx() + 43 + 95, cy() - 54 - 3 + 14, email);
    Type(cx() + 43 + 95, cy() - 14 - 3 + 14, nickname);
    Type(cx() + 43 + 95, cy() + 26 - 3 + 14, "Secret42");
    // Keys typed into a field are not the game's: W would be the throttle.
    Key(SDLK_w, true);
    Frame();
    EXPECT_FALSE(e.input().GetKey(input::Key::W));
    Key(SDLK_w, false);
    Frames(2);
    EXPECT_EQ(User::Current->Email, email);
    EXPECT_EQ(gui.PasswordField, "Secret42");
    Shot("register");
    Click(cx() + 43 + 95, cy() + 62 + 16);
    ASSERT_TRUE(FramesUntil([&] { return !kovra.IsShowingGui(); })) << gui.StatusText;
    ASSERT_TRUE(User::LoggedIn());
    ASSERT_TRUE(User::Current);
    EXPECT_EQ(User::Current->Nickname, nickname);
    EXPECT_TRUE(gui.PasswordField.empty());
    EXPECT_TRUE(manager->_LogOutButton->activeSelf());
    EXPECT_FALSE(manager->_LogInButton->activeSelf());
    EXPECT_EQ(manager->_UserText2->text, "Logged in as " + nickname);

    // The profile (Shift+P), then LOG OUT on the main menu.
    Chord({SDLK_LSHIFT, SDLK_p});
    ASSERT_TRUE(gui.Cfsm.IsActive<portal::ProfileState>());
    Shot("profile");
    Click(KovraGui::GuiState::BoxRect.xMax() - 25 - 3 + 12, KovraGui::GuiState::BoxRect.y + 3 + 9.26f + 12);  // close
    EXPECT_FALSE(kovra.IsShowingGui());
    ASSERT_TRUE(ClickUi("Canvas/MainMenu/Card/LogOutButton"));
    EXPECT_FALSE(User::LoggedIn());
    EXPECT_TRUE(manager->_LogInButton->activeSelf());
    EXPECT_FALSE(manager->_LogOutButton->activeSelf());

    // Log in again through the window.
    ASSERT_TRUE(ClickUi("Canvas/MainMenu/Card/LogInButton"));
    Type(cx() + 43 + 95, cy() - 54 - 3 + 14, email);
    Type(cx() + 43 + 95, cy() - 14 - 3 + 14, "Secret42");
    Click(cx() + 43 + 95, cy() + 24 + 17);
    ASSERT_TRUE(FramesUntil([&] { return !kovra.IsShowingGui(); })) << gui.StatusText;
    ASSERT_TRUE(User::LoggedIn());

    // A finish of level 1 posts its time; HIGH SCORES shows it on that level's board.
    manager->LoadLevel(1);
    ASSERT_TRUE(FramesUntil([&] { return manager->_LevelNumber == 1 && e.FindWithTag("Level"); }));
    manager->_LevelTimer = 42.5f;
    manager->Finished();
    Frames(2);
    // The rate prompt may come first; "later" lets the finish go on.
    if (engine::GameObject* later = e.Find("LaterButton"); later && later->activeInHierarchy()) {
        e.Service<ui::UiSystem>().Click(*later);
        Frames(2);
    }
    manager->LoadMainMenu();
    Frames(2);
    ASSERT_TRUE(ClickUi("Canvas/MainMenu/Card/HighScoresButton"));
    ASSERT_TRUE(gui.Cfsm.IsActive<portal::LeaderboardState>());
    EXPECT_EQ(gui.Cfsm.ActiveState()->Title(), "Level 1");
    const auto ownEntry = [&] {
        for (const portal::Highscore& h : kovra.Highscores)
            if (h.Nickname == nickname) return h.Score;
        return std::int64_t{0};
    };
    ASSERT_TRUE(FramesUntil([&] {
        if (!gui.Interactable) return false;
        if (ownEntry() != 0) return true;
        kovra.RefreshLeaderboard();  // the post may still be on its way
        return false;
    }));
    EXPECT_EQ(ownEntry(), 42500);
    EXPECT_EQ(portal::LeaderboardState::TimeText(ownEntry()), "00:42:500");
    Shot("leaderboard");

    // The diagnostics screen (Control+Alt+Shift+letter), and from it the achievement list.
    const SDL_Keycode letter = SDLK_a + (services::Settings::Current().diagnosticsKey - 'A');
    Chord({SDLK_LCTRL, SDLK_LALT, SDLK_LSHIFT, letter});
    ASSERT_TRUE(gui.Cfsm.IsActive<portal::SecretState>());
    Shot("diagnostics");
    Click(cx() + 98 + 85, cy() + 77 + 15);
    ASSERT_TRUE(gui.Cfsm.IsActive<portal::ListAchievementsState>());
    auto* list = gui.Cfsm.GetState<portal::ListAchievementsState>();
    ASSERT_TRUE(FramesUntil([&] {
        if (list->achievements().empty()) return false;
        for (const auto& a : list->achievements())
            if (!a->IconTexture) return false;
        return true;
    })) << gui.StatusText;
    Shot("achievements");
    // The first card's icon is on screen: not the empty box's flat grey.
    const render::Image frame = window->CaptureFrame();
    ASSERT_FALSE(frame.empty());
    const ::gui::Rect outer = list->scrollOuter();
    const std::uint8_t* icon = frame.Pixel(static_cast<int>(outer.x + 5 + 25), static_cast<int>(outer.y + 5 + 25));
    EXPECT_FALSE(icon[0] == 64 && icon[1] == 64 && icon[2] == 64);

    // The remaining screens, for the record.
    kovra.ListLevels(nullptr);
    Shot("user-levels");
    gui.Cfsm.SetState<portal::AutoLoginState>();
    Shot("auto-login");
    gui.StatusText = "Login successful.";
    gui.Cfsm.SetState<portal::ClosingState>();
    Shot("closing");
    ASSERT_TRUE(FramesUntil([&] { return !kovra.IsShowingGui(); }));

    // The window follows the game window's size: whole on a small screen, larger on a large one.
    User::Current->SessionToken.clear();
    for (auto [w, h] : {std::pair{800, 600}, std::pair{1920, 1080}}) {
        window->SetSize(w, h);
        Frames(3);
        kovra.CloseGui();
        kovra.LoginRegister(nullptr);
        Shot("login-" + std::to_string(w) + "x" + std::to_string(h));
        const float scale = gui.GuiScale();
        const ::gui::Rect box = KovraGui::GuiState::BoxRect;
        EXPECT_GE(box.x * scale, 0);
        EXPECT_LE((box.y + box.height) * scale, static_cast<float>(window->drawableHeight()));
        EXPECT_LE((box.x + box.width) * scale, static_cast<float>(window->drawableWidth()));
    }
    kovra.CloseGui();
}

}  // namespace
}  // namespace portaltest
