#pragma once
// The tracking endpoint ("/log"): usage events of games played in a web page.
//
// A standard event {"event": "play" | "reg", "game_id", "domain", "uuid"?, "user_agent", "sdk"}
// is answered with the device's tracker id in "uuid" (the one sent when this service issued it,
// otherwise a new one). A custom event {"event": "custom", "game_id", "custom_event": {"name",
// "value"?}, "user_id"?, "domain", "uuid"?, "user_agent", "sdk"} is stored with its name and value.
// Replies are read by clients as score-service replies: "success", "errorcode", "errormessage".

#include "Catalog.h"
#include "Database.h"
#include "Http.h"

namespace standin {

class TrackerApi {
public:
    TrackerApi(Database& database, const Catalog& catalog);
    HttpReply Handle(const HttpRequest& request);

private:
    Database& m_database;
    const Catalog& m_catalog;
};

}  // namespace standin
