#pragma once
// A button that opens the publisher's page in a store: the developer page on Google Play, a
// search for the publisher in the Amazon app store, the artist page on iTunes, the publisher's
// web page of its games, or its page in the Windows Phone store (addresses from the settings).

#include "platform/engine/Component.h"

namespace portal {

class MoreGamesButton : public engine::Component {
public:
    enum class Platforms { GooglePlay = 0, Amazon = 1, iTunes = 2, WebPlayer = 3, WindowsPhone = 4 };

    Platforms Platform = Platforms::GooglePlay;

    // Opens the chosen store's page through the safe URL opener; any other value opens nothing.
    // Returns whether an address was opened.
    bool OpenStore();

    bool WantsFrameCallbacks() const override { return false; }
};

}  // namespace portal
