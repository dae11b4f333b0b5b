#pragma once
// The ad-mediation interface: what the game needs of a rewarded-video SDK. One provider serves at a
// time; the game asks it for rewarded videos by ad unit and hears back through seven notices.
//
//   AdMediation* sdk = AdMediation::For(engine);   // null: videos are off, no SDK at all
//   sdk->SetSdkKey(key);
//   sdk->Initialize([] { /* ready */ });
//   sdk->SetListener(listener);                    // the seven rewarded-video notices
//   sdk->LoadRewardedAd(unit);                     // -> onLoaded or onLoadFailed, later
//   if (sdk->IsRewardedAdReady(unit)) sdk->ShowRewardedAd(unit);
//                                                  // -> onDisplayed, then onRewardReceived when
//                                                  //    watched to the end, and onHidden
//
// Every notice comes on the main thread, from inside a frame, never from inside the call that
// caused it, so a handler may call the provider again (load the next video) without re-entering.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}

namespace services {

class AdMediation {
public:
    struct Error {
        int code = 0;
        std::string message;
    };
    struct Reward {
        std::string label;
        int amount = 0;
    };
    // Each notice carries the ad unit it is about. An empty function is not called.
    struct Listener {
        std::function<void(const std::string& adUnit)> onLoaded;
        std::function<void(const std::string& adUnit, const Error&)> onLoadFailed;
        std::function<void(const std::string& adUnit, const Error&)> onDisplayFailed;
        std::function<void(const std::string& adUnit)> onDisplayed;
        std::function<void(const std::string& adUnit)> onClicked;
        // The video closed, whether or not it was watched to the end.
        std::function<void(const std::string& adUnit)> onHidden;
        std::function<void(const std::string& adUnit, const Reward&)> onRewardReceived;
    };

    virtual ~AdMediation() = default;

    virtual void SetSdkKey(const std::string& key) = 0;
    // `onInitialized` is called once the provider is ready (on a later frame).
    virtual void Initialize(std::function<void()> onInitialized) = 0;
    virtual bool initialized() const = 0;
    // Replaces the notice handlers.
    virtual void SetListener(Listener listener) = 0;
    // Starts loading a rewarded video for `adUnit`. Asking again while one is loading or ready
    // changes nothing.
    virtual void LoadRewardedAd(const std::string& adUnit) = 0;
    virtual bool IsRewardedAdReady(const std::string& adUnit) const = 0;
    // Shows the ready video full screen; without one, onDisplayFailed follows.
    virtual void ShowRewardedAd(const std::string& adUnit) = 0;
    // Opens the provider's debugging screen (the mediation dashboard).
    virtual void ShowMediationDebugger() = 0;
    // What the debugging screen lists: label and value, one line each.
    virtual std::vector<std::pair<std::string, std::string>> DebugState() const = 0;

    // The provider the game uses in `engine`: our own house video, unless the deployment settings
    // turn videos off, in which case there is none (null).
    static AdMediation* For(engine::Engine& engine);
};

}  // namespace services
