/*
 * Turns one JSON request into one JSON reply. Handle runs Dispatch inside ReplyOrFailure; Dispatch
 * checks the body and the appid, then either issues a session for init/start or verifies the
 * request hash and looks for the handler in kRoutes. A handler receives a SectionCall with the
 * leased connection and returns its data alone, around which SuccessReply puts the envelope.
 * Errors travel as exceptions and become failure replies in one place. The free functions in
 * between read and bound members of the body, so handlers can use the results without checking
 * them again.
 */
#include "AppSessions.h"
#include "Common.h"
#include "GeoIp.h"
#include "Tallyon.h"
#include "platform/engine/Log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>

namespace standin {
namespace {

using Handler = OrderedJson (*)(const SectionCall&);

// Both names are compared exactly, so a request for "List" does not reach the entry for "list".
struct Route {
    const char* section;
    const char* action;
    Handler handler;
};

// A handler listed here runs only after the request hash has been verified. That is why init/start
// has no entry: Dispatch answers it before the hash check.
constexpr std::array kRoutes = {
    Route{"leaderboards", "save", LeaderboardsSave},
    Route{"leaderboards", "list", LeaderboardsList},
    Route{"leaderboards", "saveandlist", LeaderboardsSaveAndList},
    Route{"leaderboards", "tables", LeaderboardsTables},
    Route{"achievements", "list", AchievementsList},
    Route{"achievements", "stream", AchievementsStream},
    Route{"achievements", "save", AchievementsSave},
    Route{"playerlevels", "save", PlayerLevelsSave},
    Route{"playerlevels", "load", PlayerLevelsLoad},
    Route{"playerlevels", "list", PlayerLevelsList},
    Route{"playerlevels", "rate", PlayerLevelsRate},
    Route{"geoip", "lookup", GeoIpLookup},
    Route{"gamevars", "load", GameVarsLoad},
    Route{"gamevars", "single", GameVarsSingle},
    Route{"newsletter", "subscribe", NewsletterSubscribe},
};

}  // namespace

// Compares only the part before the first semicolon, without whitespace and in lower case, so
// "Application/JSON; charset=utf-8" matches "application/json". The mediaType argument is not
// normalised and must be passed in lower case.
bool HasMediaType(const std::string& contentType, const std::string& mediaType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    // The lambdas take unsigned char because isspace and tolower are undefined for negative
    // values, which a plain char can hold for bytes above 127.
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == mediaType;
}

std::string FailureReply(int code, const std::string& message) {
    OrderedJson reply;
    reply["success"] = false;
    reply["errorcode"] = code;
    reply["errormessage"] = message;
    return Dump(reply);
}

// The data's members are copied next to the envelope, not nested under it: {"uuid": "ab"} becomes
// {"success": true, "errorcode": 0, "uuid": "ab"}. An empty object leaves just the envelope.
std::string SuccessReply(const OrderedJson& data) {
    OrderedJson reply;
    reply["success"] = true;
    reply["errorcode"] = 0;
    for (const auto& [key, value] : data.items()) reply[key] = value;
    return Dump(reply);
}

// Expected failures keep the default HTTP status and are told apart by errorcode; only an
// unexpected exception sets 500. Its text goes to the log under the label in where, while the
// client gets a fixed message. The specific catch clauses must stay ahead of std::exception, which
// would otherwise take any of them derived from it.
HttpReply ReplyOrFailure(const std::string& where, const std::function<std::string()>& answer) {
    HttpReply reply;
    try {
        reply.body = answer();
    } catch (const TallyonFailure& failure) {
        reply.body = FailureReply(failure.Code(), failure.what());
    } catch (const MemberError& error) {
        reply.body = FailureReply(kInvalidMember, std::string("Invalid request: ") + error.what() + ".");
    } catch (const DbTransient&) {
        throw;  // retried or answered 503 by the front
    } catch (const std::exception& error) {
        engine::Log::Error("kovra-standin: " + where + ": " + error.what());
        reply.status = 500;
        reply.body = FailureReply(kInternalError, "Internal error.");
    }
    return reply;
}

// Returns the first day that belongs to the period, with today counted in: if today is day 100,
// last7days gives 94, and 94 to 100 are seven days. A missing mode means alltime, whose bound is
// the smallest 64-bit value, so no day falls before it.
std::int64_t PeriodFirstDay(const Json& body, std::int64_t now) {
    std::string mode = OptionalText(body, "mode", 32).value_or("");
    std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
    std::int64_t today = DayOf(now);
    if (mode.empty() || mode == "alltime") return std::numeric_limits<std::int64_t>::min();
    if (mode == "today") return today;
    if (mode == "last7days") return today - 6;
    if (mode == "last30days") return today - 29;
    throw MemberError("mode", "must be today, last7days, last30days or alltime");
}

// Out-of-range numbers are pulled into range instead of refused: page 0 becomes 1, perpage 500
// becomes 100. With page at most 2^40 and perpage at most 100, their product stays near 1.1e14,
// far below the 64-bit limit.
Paging ReadPaging(const Json& body) {
    Paging paging;
    paging.page = std::max<std::int64_t>(1, OptionalInteger(body, "page").value_or(1));
    paging.perPage = std::clamp<std::int64_t>(OptionalInteger(body, "perpage").value_or(20), 1, 100);
    // Keep the offset far from overflow whatever page a client asks for.
    paging.page = std::min<std::int64_t>(paging.page, std::int64_t{1} << 40);
    return paging;
}

// An empty filters object counts as no filter at all. The size limit applies to the text as Dump
// writes it, not as the client spelled it.
std::optional<std::string> ReadFilters(const Json& body) {
    Json filters = OptionalObject(body, "filters");
    if (filters.empty()) return std::nullopt;
    std::string text = Dump(filters);
    if (text.size() > kMaxFieldsBytes) throw MemberError("filters", "is too large");
    return text;
}

// Unlike ReadFilters, this keeps an empty list: it comes back as "[]", and nullopt is left to mean
// that no list was given. Exactly 1000 entries still pass.
std::optional<std::string> ReadFriends(const Json& body) {
    auto friends = OptionalTextList(body, "friendslist");
    if (!friends) return std::nullopt;
    if (friends->size() > 1000) throw MemberError("friendslist", "has more than 1000 entries");
    return Dump(*friends);
}

// Text that does not parse, is not an object or nests deeper than kMaxStoredDepth gives an empty
// object, so callers need no error path.
Json StoredFields(const std::string& text) {
    // Rows stored before nesting was bounded read as empty fields rather than break the page.
    auto value = ParseBody(text);
    return value && value->is_object() && JsonDepth(*value) <= kMaxStoredDepth ? *value : Json::object();
}

// Uses the same depth limit as StoredFields, so that whatever is accepted here can be read back.
// Raising the limit on this side alone would make the deeper rows read as empty.
std::string ReadFields(const Json& body) {
    Json fields = OptionalObject(body, "fields");
    if (JsonDepth(fields) > kMaxStoredDepth) {
        throw MemberError("fields", "is nested too deeply (at most " + std::to_string(kMaxStoredDepth) + " levels)");
    }
    std::string text = Dump(fields);
    if (text.size() > kMaxFieldsBytes) throw MemberError("fields", "is too large (at most 4096 bytes)");
    return text;
}

// Looks up the address the request came from; the body has no say in it.
OrderedJson GeoIpLookup(const SectionCall& call) {
    Country country = LookupCountry(call.connection, call.remoteAddress);
    OrderedJson reply;
    reply["name"] = country.name;
    reply["code"] = country.code;
    return reply;
}

// Each variable is keyed by its name and repeats it inside, as in {"speed": {"name": "speed",
// "value": "3"}}. The ordered JSON keeps the query's sorting.
OrderedJson GameVarsLoad(const SectionCall& call) {
    OrderedJson reply = OrderedJson::object();
    auto q = call.connection.Prepare("SELECT name, value FROM game_vars WHERE app_id = ?1 ORDER BY name");
    q->Bind(1, call.appId);
    while (q->Step()) {
        OrderedJson var;
        var["name"] = q->Text(0);
        var["value"] = q->Text(1);
        reply[q->Text(0)] = var;
    }
    return reply;
}

// Answers in the same shape as GameVarsLoad with a single entry, but an unknown name is a failure,
// not an empty reply.
OrderedJson GameVarsSingle(const SectionCall& call) {
    std::string name = RequiredText(call.body, "name", kMaxNameBytes);
    auto q = call.connection.Prepare("SELECT value FROM game_vars WHERE app_id = ?1 AND name = ?2");
    q->Bind(1, call.appId).Bind(2, name);
    if (!q->Step()) throw TallyonFailure(kUnknownGameVar, "No game variable named '" + name + "'.");
    OrderedJson var;
    var["name"] = name;
    var["value"] = q->Text(0);
    OrderedJson reply;
    reply[name] = var;
    return reply;
}

// Subscribing again with the same address in the same app updates the names and fields of the
// existing row; created_at keeps the time of the first subscription.
OrderedJson NewsletterSubscribe(const SectionCall& call) {
    std::string email = RequiredText(call.body, "email", 254);
    if (!IsEmail(email)) throw MemberError("email", "is not a valid email address");
    std::string first = OptionalText(call.body, "firstname", kMaxNameBytes).value_or("");
    std::string last = OptionalText(call.body, "lastname", kMaxNameBytes).value_or("");
    std::string fields = ReadFields(call.body);
    auto q = call.connection.Prepare(
        "INSERT INTO newsletter (app_id, email, firstname, lastname, fields, created_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (app_id, email) DO UPDATE SET firstname = ?3,"
        " lastname = ?4, fields = ?5");
    q->Bind(1, call.appId).Bind(2, email).Bind(3, first).Bind(4, last).Bind(5, fields).Bind(6, call.now).Run();
    return OrderedJson::object();
}

TallyonApi::TallyonApi(Database& database, const Catalog& catalog, AppSessions& sessions)
    : m_database(database), m_catalog(catalog), m_sessions(sessions) {}

HttpReply TallyonApi::Handle(const HttpRequest& request) {
    return ReplyOrFailure(request.path, [&] { return Dispatch(request); });
}

// The cheap checks come first: size before parsing, and the form of the appid before any database
// work.
std::string TallyonApi::Dispatch(const HttpRequest& request) {
    if (request.body.size() > kMaxBodyBytes) {
        throw TallyonFailure(kBodyTooLarge, "Request body too large (at most 65536 bytes).");
    }
    auto parsed = ParseBody(request.body);
    if (!parsed || !parsed->is_object()) throw TallyonFailure(kNotJsonObject, "Request body is not a JSON object.");
    const Json& body = *parsed;
    std::string appId = OptionalText(body, "appid", 64).value_or("");
    if (!IsAppId(appId)) throw TallyonFailure(kBadAppId, "Missing or malformed appid (24 hexadecimal characters).");
    std::string section = OptionalText(body, "section", 64).value_or("");
    std::string action = OptionalText(body, "action", 64).value_or("");

    // Taken only now, so malformed requests never occupy a connection. The lease must last until
    // the handler has returned, since the handler works on the same connection.
    auto lease = m_database.Acquire();
    Connection& c = *lease;
    if (section == "init" && action == "start") {
        // The one unsigned call: it is how a game run obtains the token that signs the others.
        if (!m_catalog.EnsureApp(c, appId)) throw TallyonFailure(kBadAppId, "Unknown appid.");
        OrderedJson data;
        data["appsession"] = m_sessions.Issue(c, appId);
        data["appname"] = AppName(c, appId).value_or(Catalog::kDefaultAppName);
        return SuccessReply(data);
    }

    // An empty hash is reported as missing, not as wrong.
    if (!request.HasQuery("hash") || request.Query("hash").empty()) {
        throw TallyonFailure(kMissingHash, "Missing request hash.");
    }
    // Only a hash over body and a token issued by init is accepted: a hash of the body alone
    // would let anyone forge requests.
    auto sessionId = m_sessions.Verify(c, appId, request.body, request.Query("hash"));
    if (!sessionId) {
        throw TallyonFailure(kBadHash, "Request hash does not match an app session; call init/start first.");
    }
    for (const auto& route : kRoutes) {
        if (section == route.section && action == route.action) {
            // The clock is read once here, so every use of call.now within one request sees the
            // same time.
            SectionCall call{c, appId, body, *sessionId, request.remoteAddress, NowSeconds()};
            return SuccessReply(route.handler(call));
        }
    }
    throw TallyonFailure(kUnknownAction, "Unknown section or action: " + section + "/" + action + ".");
}

}  // namespace standin
