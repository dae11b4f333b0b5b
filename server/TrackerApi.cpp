/*
 * Validates one usage event and stores it, tying play and reg events to a device id. The reply
 * envelope, the mapping of exceptions to failures and the media type check are shared with the
 * score service. The body is checked in full before a connection is leased. The device row and the
 * event row are written in one transaction, and the reply is built only after its commit.
 */
#include "TrackerApi.h"

#include "Common.h"
#include "Crypto.h"
#include "Json.h"
#include "Tallyon.h"
#include "platform/engine/Log.h"

namespace standin {

TrackerApi::TrackerApi(Database& database, const Catalog& catalog) : m_database(database), m_catalog(catalog) {}

HttpReply TrackerApi::Handle(const HttpRequest& request) {
    return ReplyOrFailure("/log", [&] {
        if (request.body.size() > kMaxBodyBytes) {
            throw TallyonFailure(kBodyTooLarge, "Request body too large (at most 65536 bytes).");
        }
        if (!HasMediaType(request.contentType, "application/json")) {
            throw TallyonFailure(kWrongContentType, "Content-Type must be application/json.");
        }
        auto parsed = ParseBody(request.body);
        if (!parsed || !parsed->is_object()) throw TallyonFailure(kNotJsonObject, "Request body is not a JSON object.");
        const Json& body = *parsed;
        std::string event = RequiredText(body, "event", 32);
        if (event != "play" && event != "reg" && event != "custom") {
            throw TallyonFailure(kUnknownEvent, "Unknown event '" + event + "' (play, reg or custom).");
        }
        std::string appId = RequiredText(body, "game_id", 64);
        if (!IsAppId(appId)) throw TallyonFailure(kBadAppId, "Malformed game_id (24 hexadecimal characters).");
        std::string domain = OptionalText(body, "domain", 2048).value_or("");
        std::string agent = OptionalText(body, "user_agent", 1024).value_or("");
        std::string sdk = OptionalText(body, "sdk", kMaxNameBytes).value_or("");
        std::string uuid = OptionalText(body, "uuid", kMaxIdBytes).value_or("");
        // Both stay empty for play and reg events, whose rows are stored with these columns blank.
        std::string name, value;
        if (event == "custom") {
            Json custom = OptionalObject(body, "custom_event");
            name = RequiredText(custom, "name", kMaxNameBytes);
            if (!IsAbsent(custom, "value")) {
                const Json& v = custom.at("value");
                // A string is stored as it is and anything else as its JSON text, so the number 5
                // becomes "5". The length limit below therefore applies to the stored form.
                value = v.is_string() ? v.get<std::string>() : Dump(v);
                if (value.size() > 1024) throw MemberError("value", "is too long (at most 1024 bytes)");
            }
        }

        auto lease = m_database.Acquire();
        Connection& c = *lease;
        if (!m_catalog.EnsureApp(c, appId)) throw TallyonFailure(kBadAppId, "Unknown game_id.");
        std::int64_t now = NowSeconds();
        Transaction tx(c);
        OrderedJson data = OrderedJson::object();
        // Custom events skip this step: their row keeps the uuid as it was sent, or an empty one,
        // and their reply carries no uuid.
        if (event != "custom") {
            bool known = false;
            if (!uuid.empty()) {
                // The id must have been issued for this same game; one that belongs to another
                // game counts as unknown and is replaced.
                auto q = c.Prepare("SELECT 1 FROM tracker_devices WHERE uuid = ?1 AND app_id = ?2");
                q->Bind(1, uuid).Bind(2, appId);
                known = q->Step();
            }
            if (!known) {
                // Overwrites the client's value, so the device row, the event row and the reply
                // all carry the new id.
                uuid = RandomHex(16);
                auto q = c.Prepare("INSERT INTO tracker_devices (uuid, app_id, created_at) VALUES (?1, ?2, ?3)");
                q->Bind(1, uuid).Bind(2, appId).Bind(3, now).Run();
            }
            data["uuid"] = uuid;
        }
        {
            auto q = c.Prepare(
                "INSERT INTO tracker_events (app_id, event, uuid, domain, user_agent, sdk, name, value, created_at)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
            q->Bind(1, appId).Bind(2, event).Bind(3, uuid).Bind(4, domain).Bind(5, agent).Bind(6, sdk);
            q->Bind(7, name).Bind(8, value).Bind(9, now).Run();
        }
        tx.Commit();
        return SuccessReply(data);
    });
}

}  // namespace standin
