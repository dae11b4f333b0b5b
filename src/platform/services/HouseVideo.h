#pragma once
// The house video: our own rewarded-video provider behind the ad-mediation interface. Instead of
// a network's advert it "plays" a promotion of the game's own content for a set length.
//
// Supported: one ad unit at a time; a load that takes `loadDelaySeconds` and then succeeds (or
// fails, for the first `forcedLoadFailures` loads, or for every load when that is -1); showing a
// ready video for `lengthSeconds`; the reward notice when the countdown reaches 0 (then the video
// closes by itself), none when the player closes it early; the mediation dashboard as a list of the
// provider's state. Every timer runs on unscaled (real) time, so the game's time scale of 0 while a
// video shows stalls nothing here. Not supported: several ad units, interstitials, banners.
//
// The provider has no screen of its own: the game's video screen reads showing(), secondsLeft()
// and dashboardOpen() every frame and draws them, and calls Close() and Click() from its buttons.
// Notices are queued and delivered at the start of the next frame.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/services/AdMediation.h"

namespace services {

class HouseVideo : public engine::Subsystem, public AdMediation {
public:
    struct Config {
        bool enabled = true;          // false: no provider at all (AdMediation::For gives null)
        float lengthSeconds = 15;
        float loadDelaySeconds = 2;
        int forcedLoadFailures = 0;   // -1: every load fails
    };
    static constexpr int kNoFillError = 204;
    static constexpr int kNotReadyError = -23;

    // Configured from the deployment settings.
    explicit HouseVideo(engine::Engine& engine);

    // Replaces the configuration; forced failures count again from the next load.
    void Configure(const Config& config);
    const Config& config() const { return m_config; }

    // ---- AdMediation
    void SetSdkKey(const std::string& key) override { m_sdkKey = key; }
    void Initialize(std::function<void()> onInitialized) override;
    bool initialized() const override { return m_initialized; }
    void SetListener(Listener listener) override { m_listener = std::move(listener); }
    void LoadRewardedAd(const std::string& adUnit) override;
    bool IsRewardedAdReady(const std::string& adUnit) const override;
    void ShowRewardedAd(const std::string& adUnit) override;
    void ShowMediationDebugger() override { m_dashboardOpen = true; }
    std::vector<std::pair<std::string, std::string>> DebugState() const override;

    // ---- for the video screen
    bool showing() const { return m_state == State::Showing; }
    float secondsLeft() const { return m_showLeft; }
    // The player closes the video: before the end it pays nothing.
    void Close();
    // The player pressed the promotion.
    void Click();
    bool dashboardOpen() const { return m_dashboardOpen; }
    void CloseDashboard() { m_dashboardOpen = false; }

    // ---- statistics (the dashboard lists them; tests read them)
    int loadsRequested() const { return m_loadsRequested; }
    int loadsFailed() const { return m_loadsFailed; }
    int videosShown() const { return m_videosShown; }
    int rewardsGiven() const { return m_rewardsGiven; }

    void OnFrameStart() override;

private:
    enum class State { Empty, Loading, Ready, Showing };
    void Post(std::function<void()> notice) { m_queue.push_back(std::move(notice)); }
    void Finish(bool rewarded);

    engine::Engine& m_engine;
    Config m_config;
    std::string m_sdkKey;
    bool m_initialized = false;
    std::function<void()> m_onInitialized;
    bool m_initPending = false;
    Listener m_listener;
    State m_state = State::Empty;
    std::string m_unit;
    float m_loadLeft = 0;
    float m_showLeft = 0;
    int m_failuresLeft = 0;
    bool m_dashboardOpen = false;
    int m_loadsRequested = 0;
    int m_loadsFailed = 0;
    int m_videosShown = 0;
    int m_rewardsGiven = 0;
    std::vector<std::function<void()>> m_queue;
};

}  // namespace services
