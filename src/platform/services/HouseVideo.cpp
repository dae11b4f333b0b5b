/*
 * Simulates a rewarded-video provider as a state machine that goes from Empty through Loading and
 * Ready to Showing and back to Empty. Requests only change the state, set a countdown or queue a
 * notice; OnFrameStart runs the countdowns and delivers the queue, so nothing progresses unless it
 * is called each frame. Notices look up the listener when they are delivered, so one set after the
 * request still hears the result.
 */
#include "platform/services/HouseVideo.h"

#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/services/Settings.h"

namespace services {

namespace {
std::string Seconds(float s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}
}  // namespace

// The enabled flag is read at each call, so a later Configure changes the next answer but not a
// pointer already handed out.
AdMediation* AdMediation::For(engine::Engine& engine) {
    HouseVideo& house = engine.Service<HouseVideo>();
    return house.config().enabled ? &house : nullptr;
}

HouseVideo::HouseVideo(engine::Engine& engine) : m_engine(engine) {
    const Settings& s = Settings::Current();
    Configure(Config{s.videosEnabled, s.houseVideo.lengthSeconds, s.houseVideo.loadDelaySeconds,
                     s.houseVideo.forcedLoadFailures});
}

// Countdowns copy their length when they start, so a load or video in progress keeps its old
// timing.
void HouseVideo::Configure(const Config& config) {
    m_config = config;
    m_failuresLeft = config.forcedLoadFailures;
}

void HouseVideo::Initialize(std::function<void()> onInitialized) {
    m_onInitialized = std::move(onInitialized);
    m_initPending = true;
}

void HouseVideo::LoadRewardedAd(const std::string& adUnit) {
    // One slot serves all ad units: a request for a different unit is also dropped, without a
    // notice, unless the state is Empty.
    if (m_state != State::Empty) return;
    m_unit = adUnit;
    m_state = State::Loading;
    m_loadLeft = m_config.loadDelaySeconds;
    ++m_loadsRequested;
}

bool HouseVideo::IsRewardedAdReady(const std::string& adUnit) const {
    return m_state == State::Ready && adUnit == m_unit;
}

void HouseVideo::ShowRewardedAd(const std::string& adUnit) {
    if (!IsRewardedAdReady(adUnit)) {
        Post([this, adUnit] {
            if (m_listener.onDisplayFailed) m_listener.onDisplayFailed(adUnit, Error{kNotReadyError, "no video is ready"});
        });
        return;
    }
    m_state = State::Showing;
    m_showLeft = m_config.lengthSeconds;
    ++m_videosShown;
    Post([this, adUnit] {
        if (m_listener.onDisplayed) m_listener.onDisplayed(adUnit);
    });
}

void HouseVideo::Close() {
    if (m_state == State::Showing) Finish(false);
}

void HouseVideo::Click() {
    if (m_state != State::Showing) return;
    Post([this, unit = m_unit] {
        if (m_listener.onClicked) m_listener.onClicked(unit);
    });
}

// Ends the video for both Close and the expired countdown. The state is Empty before the notices
// go out, so an onHidden handler can load the next video at once. The reward is queued first and
// therefore arrives before onHidden.
void HouseVideo::Finish(bool rewarded) {
    m_state = State::Empty;
    m_showLeft = 0;
    const std::string unit = m_unit;
    if (rewarded) {
        ++m_rewardsGiven;
        Post([this, unit] {
            if (m_listener.onRewardReceived) m_listener.onRewardReceived(unit, Reward{"house video", 1});
        });
    }
    Post([this, unit] {
        if (m_listener.onHidden) m_listener.onHidden(unit);
    });
}

void HouseVideo::OnFrameStart() {
    const float dt = m_engine.time().unscaledDeltaTime();
    if (m_initPending) {
        m_initPending = false;
        m_initialized = true;
        if (m_onInitialized) Post(m_onInitialized);
    }
    if (m_state == State::Loading) {
        // With a delay of 2 s and frames of 0.5 s the load ends on the fourth frame; a delay of 0
        // ends it on the next OnFrameStart.
        m_loadLeft -= dt;
        if (m_loadLeft <= 0) {
            const std::string unit = m_unit;
            if (m_failuresLeft != 0) {
                // A count of 2 fails two loads and lets the third succeed; -1 is not lowered, so
                // it never runs out.
                if (m_failuresLeft > 0) --m_failuresLeft;
                ++m_loadsFailed;
                m_state = State::Empty;
                Post([this, unit] {
                    if (m_listener.onLoadFailed)
                        m_listener.onLoadFailed(unit, Error{kNoFillError, "no fill (a forced load failure)"});
                });
            } else {
                m_state = State::Ready;
                Post([this, unit] {
                    if (m_listener.onLoaded) m_listener.onLoaded(unit);
                });
            }
        }
    } else if (m_state == State::Showing) {
        m_showLeft -= dt;
        if (m_showLeft <= 0) Finish(true);
    }
    // Handlers may post further notices (a load that fails at once): those wait for the next frame.
    std::vector<std::function<void()>> due;
    // Notices posted by the countdowns above are part of this batch and go out in the same call.
    due.swap(m_queue);
    for (auto& notice : due) {
        // A std::exception from one handler is logged and the remaining notices still go out.
        try {
            notice();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("House video: a notice handler failed: ") + e.what());
        }
    }
}

std::vector<std::pair<std::string, std::string>> HouseVideo::DebugState() const {
    const char* state = "no video";
    switch (m_state) {
        case State::Empty: break;
        case State::Loading: state = "loading"; break;
        case State::Ready: state = "ready"; break;
        case State::Showing: state = "showing"; break;
    }
    // The key appears only as its length, so the dashboard does not reveal it.
    std::vector<std::pair<std::string, std::string>> lines = {
        {"Provider", "House video"},
        {"SDK key", m_sdkKey.empty() ? "not set" : "set (" + std::to_string(m_sdkKey.size()) + " characters)"},
        {"Initialised", m_initialized ? "yes" : "no"},
        {"Ad unit", m_unit.empty() ? "none yet" : m_unit},
        {"Rewarded video", state},
        {"Video length", Seconds(m_config.lengthSeconds)},
        {"Load delay", Seconds(m_config.loadDelaySeconds)},
        {"Forced load failures",
         m_config.forcedLoadFailures < 0 ? "every load" : std::to_string(m_failuresLeft) + " left"},
        {"Loads", std::to_string(m_loadsRequested) + " asked, " + std::to_string(m_loadsFailed) + " failed"},
        {"Videos", std::to_string(m_videosShown) + " shown, " + std::to_string(m_rewardsGiven) + " rewarded"},
    };
    return lines;
}

}  // namespace services
