#pragma once
// kovra-standin's HTTP front: one port on 127.0.0.1 serving
//   /api/user_data/...           the portal API (PortalApi)
//   /api/v1/json/points/total/P  Kovra points of a player
//   /log                         the tracking endpoint (TrackerApi)
//   /v1?hash=H                   the Tallyon score service (TallyonApi)
//   /achievements/APP/ICON       achievement icons (PNG)
//   /healthz                     200 while the database answers, 503 otherwise
// Unknown paths answer 404 with {"error": "Not found."}; bodies over 64 KiB are refused with the
// error reply of the endpoint; an exception in a handler answers 500, never a crash.

#include "Options.h"

#include <memory>

namespace standin {

class StandinServer {
public:
    // Opens the database and applies the catalog and geoip files. Throws std::runtime_error (with
    // the file and the problem) when one of them is unusable.
    explicit StandinServer(const Options& options);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // Binds 127.0.0.1 on the configured port and returns the port bound. Throws when it cannot.
    int Bind();
    // Serves until Stop and the graceful drain after it; returns false when the server failed.
    bool Run();
    // Thread-safe; stops accepting, lets requests in flight finish, then makes Run return.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace standin
