#pragma once
// The score-service client: a component on the Kovra client's object with one client per section
// of the service. Section operations run as tasks on this component and call their callback
// exactly once, on the main thread, one frame after a blocked call at the earliest.
//
// Sections: leaderboards (with the table-name query), geo-IP, game variables, newsletter,
// achievements and player levels; all run on the same section task (RunSection).

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "portal/core/Event.h"
#include "portal/tallyon/PDictionary.h"
#include "portal/tallyon/PResponse.h"

namespace engine {
class GameObject;
}

namespace portal {

class PAchievements;
class PGameVars;
class PGeoIP;
class PLeaderboards;
class PLeaderboardsTable;
class PNewsletter;
class PPlayerLevels;

class Tallyon : public engine::Component {
public:
    // The instance in use.
    static inline engine::Handle<Tallyon> Api;

    // True once the handshake returned a session token; set only by the handshake.
    bool IsInitialized = false;
    // Raised with IsInitialized when the handshake succeeds.
    Event<bool> InitializedResult;

    Tallyon();
    ~Tallyon() override;

    // Attaches a Tallyon component to `host`, makes it Api and starts the handshake; nothing when
    // Api has already completed its handshake. Throws ArgumentNullException naming "kovraAppId"
    // or "hostUrl" when one is empty.
    static void Initialize(const std::string& kovraAppId, const std::string& hostUrl, engine::GameObject& host);

    // The section clients of Api. Throws InvalidOperationException before Initialize.
    static PLeaderboards& Leaderboards();
    static PLeaderboardsTable& LeaderboardsTable();
    static PGeoIP& GeoIp();
    static PGameVars& GameVars();
    static PNewsletter& Newsletter();
    static PAchievements& Achievements();
    static PPlayerLevels& PlayerLevels();

    // The shared section task: prepares the request now (so a given record is changed at once),
    // waits for it once per frame (a blocked call waits one frame), reads it and hands the
    // response and the request to `done`.
    void RunSection(const std::string& section, const std::string& action, PDictionary* postdata,
                    std::function<void(const PResponse& response)> done);

    // The object's name and the type in parentheses.
    std::string ToString() const;

    bool WantsFrameCallbacks() const override { return false; }

private:
    static Tallyon& RequireApi();

    std::unique_ptr<PGameVars> m_gameVars;
    std::unique_ptr<PGeoIP> m_geoIp;
    std::unique_ptr<PLeaderboards> m_leaderboards;
    std::unique_ptr<PLeaderboardsTable> m_leaderboardsTable;
    std::unique_ptr<PNewsletter> m_newsletter;
    std::unique_ptr<PAchievements> m_achievements;
    std::unique_ptr<PPlayerLevels> m_playerLevels;
};

}  // namespace portal
