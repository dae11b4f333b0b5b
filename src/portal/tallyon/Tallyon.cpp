/*
 * Owns the section clients and carries their requests to the service and back. Initialize adds the
 * component to the host object, publishes it as Api and then hands the app id and address to
 * PRequest; until Api is set, the static accessors throw through RequireApi. A section client
 * calls RunSection, which prepares the request straight away and starts CR_Section on this
 * component. That task waits for the request, has PRequest turn it into a PResponse and passes it
 * to the section's callback.
 */
#include "portal/tallyon/Tallyon.h"

#include "platform/engine/GameObject.h"
#include "portal/achievements/PAchievements.h"
#include "portal/core/KovraExceptions.h"
#include "portal/tallyon/PGameVars.h"
#include "portal/tallyon/PGeoIP.h"
#include "portal/tallyon/PLeaderboards.h"
#include "portal/tallyon/PNewsletter.h"
#include "portal/tallyon/PRequest.h"
#include "portal/userlevels/PPlayerLevels.h"

namespace portal {

namespace {

// Both parameters are taken by value so that they live in the coroutine's frame; RunSection has
// returned long before the wait ends.
engine::Task CR_Section(std::shared_ptr<net::WebRequest> request, std::function<void(const PResponse&)> done) {
    if (request) {
        engine::WaitUntil untilDone{[request] { return request->isDone(); }};
        co_await untilDone;
    } else {
        // A null request still costs one frame, so done does not run inside the caller's own call.
        // Process then receives the null pointer and has to make a response of it.
        co_await engine::NextFrame{};
    }
    const PResponse response = PRequest::Process(request);
    done(response);
}

}  // namespace

// The clients receive *this while later members are still unbuilt, so their constructors may store
// the reference but must not call through it.
Tallyon::Tallyon()
    : m_gameVars(std::make_unique<PGameVars>(*this)),
      m_geoIp(std::make_unique<PGeoIP>(*this)),
      m_leaderboards(std::make_unique<PLeaderboards>(*this)),
      m_leaderboardsTable(std::make_unique<PLeaderboardsTable>(*this)),
      m_newsletter(std::make_unique<PNewsletter>(*this)),
      m_achievements(std::make_unique<PAchievements>(*this)),
      m_playerLevels(std::make_unique<PPlayerLevels>(*this)) {}

// Defined here because the header only forward-declares the section types, and unique_ptr needs
// the complete type to delete it.
Tallyon::~Tallyon() = default;

void Tallyon::Initialize(const std::string& kovraAppId, const std::string& hostUrl, engine::GameObject& host) {
    if (Tallyon* api = Api.get(); api && api->IsInitialized) return;
    // Both arguments are checked before AddComponent, so a bad call leaves the host and Api as
    // they were.
    if (kovraAppId.empty()) throw ArgumentNullException("kovraAppId");
    if (hostUrl.empty()) throw ArgumentNullException("hostUrl");
    Api = &host.AddComponent<Tallyon>();
    PRequest::Initialise(kovraAppId, hostUrl);
}

// Tests Api alone, not IsInitialized: the section clients can be reached while the handshake is
// still running.
Tallyon& Tallyon::RequireApi() {
    Tallyon* api = Api.get();
    if (!api) throw InvalidOperationException("The score service client is not initialised; call Kovra::Initialize first.");
    return *api;
}

PLeaderboards& Tallyon::Leaderboards() { return *RequireApi().m_leaderboards; }
PLeaderboardsTable& Tallyon::LeaderboardsTable() { return *RequireApi().m_leaderboardsTable; }
PGeoIP& Tallyon::GeoIp() { return *RequireApi().m_geoIp; }
PGameVars& Tallyon::GameVars() { return *RequireApi().m_gameVars; }
PNewsletter& Tallyon::Newsletter() { return *RequireApi().m_newsletter; }
PAchievements& Tallyon::Achievements() { return *RequireApi().m_achievements; }
PPlayerLevels& Tallyon::PlayerLevels() { return *RequireApi().m_playerLevels; }

void Tallyon::RunSection(const std::string& section, const std::string& action, PDictionary* postdata,
                         std::function<void(const PResponse& response)> done) {
    // Checked before Prepare, so a call without a callback leaves the postdata record unchanged.
    if (!done) throw ArgumentNullException("callback");
    StartCoroutine(CR_Section(PRequest::Prepare(section, action, postdata), std::move(done)));
}

std::string Tallyon::ToString() const { return gameObject().name() + " (" + TypeName() + ")"; }

}  // namespace portal
