/*
 * Keeps one attribution client for the whole process; a changed key resets the connect count but
 * keeps the store that each connect records.
 */
#include "platform/services/Attribution.h"

#include "platform/services/Analytics.h"

namespace services {

AttributionClient& AttributionClient::For(const std::string& apiKey) {
    static AttributionClient client;
    if (client.m_apiKey != apiKey) {
        client.m_apiKey = apiKey;
        client.m_connects = 0;
    }
    return client;
}

void AttributionClient::Connect() {
    ++m_connects;
    Analytics::Record("attribution", "connect", m_store);
}

}  // namespace services
