/*
 * Sends both the start and every un-pause through Connect, which picks the client by the API key
 * in the current settings.
 */
#include "ads/AttributionLink.h"

#include "platform/engine/Singleton.h"
#include "platform/services/Attribution.h"
#include "platform/services/Settings.h"

namespace ads {

void AttributionLink::Awake() { engine::KeepSingleInstance(*this, _instance); }

void AttributionLink::Start() {
    // An object already being destroyed, such as a duplicate, must not connect.
    if (gameObject().destroying()) return;
    Connect();
}

void AttributionLink::OnApplicationPause(bool paused) {
    if (!paused) Connect();
}

void AttributionLink::Connect() {
    services::AttributionClient& client =
        services::AttributionClient::For(services::Settings::Current().attributionApiKey);
    client.SetAppStore(kAppStore);
    client.Connect();
}

}  // namespace ads
