#pragma once
// The install-attribution interface: a client per API key that reports each time the app comes to
// the foreground. Our provider records every connect as an "attribution" event in the analytics
// event file (see Analytics::Record); nothing leaves the machine. The API key is a secret: it is
// never written anywhere.

#include <string>

namespace services {

class AttributionClient {
public:
    // The client for `apiKey` (one per process; a second key replaces the first).
    static AttributionClient& For(const std::string& apiKey);

    void SetAppStore(std::string store) { m_store = std::move(store); }
    const std::string& appStore() const { return m_store; }
    // Reports the app's use: one "attribution" event "connect" with the store as its value.
    void Connect();
    int connects() const { return m_connects; }

private:
    std::string m_apiKey;
    std::string m_store;
    int m_connects = 0;
};

}  // namespace services
