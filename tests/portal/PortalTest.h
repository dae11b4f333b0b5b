#pragma once
// The portal tests' fixture: a fresh headless engine with the Kovra template registered, the
// client's process-wide state forgotten, a fresh in-memory store, and the deployment settings
// pointing at the test program's portal service (a kovra-standin, or RAVIK_PORTAL_URL).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/services/Settings.h"
#include "platform/services/WebPoll.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/window/KovraGui.h"
#include "support/StandinProcess.h"

namespace portaltest {

// Points the deployment settings at another service for a while (as RAVIK_PORTAL_URL does).
class ScopedPortalUrl {
public:
    explicit ScopedPortalUrl(const std::string& baseUrl) {
        if (const char* old = std::getenv("RAVIK_PORTAL_URL")) m_previous = old;
        setenv("RAVIK_PORTAL_URL", baseUrl.c_str(), 1);
        services::Settings::Reload();
    }
    ~ScopedPortalUrl() {
        if (m_previous)
            setenv("RAVIK_PORTAL_URL", m_previous->c_str(), 1);
        else
            unsetenv("RAVIK_PORTAL_URL");
        services::Settings::Reload();
    }
    ScopedPortalUrl(const ScopedPortalUrl&) = delete;
    ScopedPortalUrl& operator=(const ScopedPortalUrl&) = delete;

private:
    std::optional<std::string> m_previous;
};

// Letters and digits, for names that must not collide between runs against a shared service.
inline std::string UniqueName(const std::string& prefix) {
    static std::mt19937_64 random(std::random_device{}());
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix;
    for (int i = 0; i < 10; ++i) name += digits[random() % 36];
    return name;
}

// A stand-in of the test program's own that holds the game's catalog (its achievements), as the
// operator of the real service would; started on first use.
inline testsupport::StandinProcess& CatalogStandin() {
    static testsupport::StandinProcess service(testsupport::StandinProcess::Options{
        .extraArguments = {"--catalog", std::string(RAVIK_SOURCE_DIR) + "/server/catalog.json"}});
    return service;
}

// A logged-in player as the client sees one (the score service takes the player id as given).
inline void LogInAs(const std::string& pid, const std::string& nickname) {
    auto user = std::make_shared<portal::Kovra::User>();
    user->Pid = pid;
    user->Nickname = nickname;
    user->SessionToken = "session-of-" + pid;
    portal::Kovra::User::Current = user;
}

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::PortalService::BaseUrl();
        portal::Kovra::ResetProcessState();
        storage::PlayerPrefs::Use(nullptr);
        engine = std::make_unique<engine::Engine>();
        portal::RegisterKovraTemplate(*engine);
        engine->Service<services::WebPoll>();
    }
    void TearDown() override {
        engine.reset();
        portal::Kovra::ResetProcessState();
        storage::PlayerPrefs::Use(nullptr);
    }

    static const services::Settings& settings() { return services::Settings::Current(); }
    static std::string AppId() { return settings().kovraAppId; }
    static std::string ApiUrl(const std::string& path) { return settings().portalApiBase + path; }

    // Frames of 1/60 s until `done` holds or `timeout` of real time has passed; true when done.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine->Tick(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    void Frames(int frames) {
        for (int i = 0; i < frames; ++i) {
            engine->Tick(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    // Initialises the client with the deployment's app id and waits for the handshake.
    portal::Kovra& InitializedClient() {
        portal::Kovra::Initialize(AppId());
        portal::Kovra& client = portal::Kovra::I();
        EXPECT_TRUE(RunUntil([] { return portal::Tallyon::Api && portal::Tallyon::Api->IsInitialized; }))
            << "no handshake with " << settings().tallyonHost;
        return client;
    }

    // A fresh account that no earlier run has registered.
    struct Account {
        std::string email;
        std::string password;
        std::string nickname;
    };
    static Account NewAccount() {
        const std::string name = UniqueName("r");
        return {name + "@example.com", "pw-" + name, name};
    }

    // Registers `account` through the client (a direct call) and waits for its callback; the
    // error, if any. The user is logged in on success.
    std::exception_ptr RegisterThroughClient(const Account& account) {
        bool done = false;
        std::exception_ptr failure;
        portal::Kovra::I().Register(account.email, account.password, account.nickname,
                                    [&](portal::Kovra::UserPtr, std::exception_ptr error) {
                                        done = true;
                                        failure = error;
                                    });
        EXPECT_TRUE(RunUntil([&] { return done; })) << "no answer to the registration";
        return failure;
    }
    // An initialised client with a newly registered user logged in.
    Account LoggedInClient() {
        InitializedClient();
        Account account = NewAccount();
        const std::exception_ptr error = RegisterThroughClient(account);
        EXPECT_FALSE(error) << portal::ErrorFullText(error);
        EXPECT_TRUE(portal::Kovra::User::LoggedIn());
        return account;
    }

    std::unique_ptr<engine::Engine> engine;
};

}  // namespace portaltest
