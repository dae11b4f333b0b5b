#pragma once
// The attribution link: a small persistent object that tells the install-attribution provider
// each time the app comes to the foreground (app store: Google Play). The launch counts as coming
// to the foreground: it connects once when it starts, then at every un-pause.

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace ads {

class AttributionLink : public engine::Component {
public:
    static inline engine::Handle<AttributionLink> _instance;
    static constexpr const char* kAppStore = "Google Play";

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    bool WantsFrameCallbacks() const override { return true; }
    std::string TypeName() const override { return "AttributionLink"; }

private:
    void Connect();
};

}  // namespace ads
