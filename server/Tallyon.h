#pragma once
// The score web service ("/v1"): the envelope, the request hash and the sections.
//
// A request is a JSON object with "appid", "section" and "action" besides the section's own
// members, POSTed to /v1?hash=H where H is the first 20 hex digits of SHA-256(body + app session
// token). init/start is the exception: it is how a client gets its token (sent with hash=1).
// Every reply is a JSON object with "success" and "errorcode" first, and "errormessage" when it
// fails; failures are answered with HTTP 200 so that clients read them as replies.

#include "Catalog.h"
#include "Database.h"
#include "Http.h"
#include "Json.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace standin {

class AppSessions;

// Error codes of the service (0 is success).
enum TallyonCode : int {
    kInternalError = 100,
    kNotJsonObject = 101,
    kBodyTooLarge = 102,
    kBadAppId = 103,
    kMissingHash = 104,
    kBadHash = 105,
    kUnknownAction = 106,
    kInvalidMember = 107,
    kWrongContentType = 108,
    kUnknownEvent = 110,
    kUnknownAchievement = 301,
    kWrongAchievementKey = 302,
    kBadRating = 401,
    kUnknownLevel = 402,
    kUnknownGameVar = 501,
};

class TallyonFailure : public std::runtime_error {
public:
    TallyonFailure(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

// {"success": false, "errorcode": code, "errormessage": message}
std::string FailureReply(int code, const std::string& message);
// "success": true and "errorcode": 0 followed by the members of `data`.
std::string SuccessReply(const OrderedJson& data);
// Runs `answer` (which returns the reply body) and turns what it throws into the service's
// failure replies; `where` names the request in the error log. Transient database errors pass
// through so that the front can retry them.
HttpReply ReplyOrFailure(const std::string& where, const std::function<std::string()>& answer);

// What a section handler gets: the signed body (an object), its app, and the app session that
// signed it (a stable id of the calling game run).
struct SectionCall {
    Connection& connection;
    const std::string& appId;
    const Json& body;
    std::int64_t sessionId;
    const std::string& remoteAddress;
    std::int64_t now;
};

// Section handlers: each returns the reply members beyond success/errorcode, or throws
// TallyonFailure or MemberError.
OrderedJson LeaderboardsSave(const SectionCall& call);
OrderedJson LeaderboardsList(const SectionCall& call);
OrderedJson LeaderboardsSaveAndList(const SectionCall& call);
OrderedJson LeaderboardsTables(const SectionCall& call);
OrderedJson AchievementsList(const SectionCall& call);
OrderedJson AchievementsStream(const SectionCall& call);
OrderedJson AchievementsSave(const SectionCall& call);
OrderedJson PlayerLevelsSave(const SectionCall& call);
OrderedJson PlayerLevelsLoad(const SectionCall& call);
OrderedJson PlayerLevelsList(const SectionCall& call);
OrderedJson PlayerLevelsRate(const SectionCall& call);
OrderedJson GeoIpLookup(const SectionCall& call);
OrderedJson GameVarsLoad(const SectionCall& call);
OrderedJson GameVarsSingle(const SectionCall& call);
OrderedJson NewsletterSubscribe(const SectionCall& call);

// Shared by the sections: the first UTC day of a period ("today", "last7days", "last30days",
// "alltime"; empty means alltime). Throws MemberError for another text.
std::int64_t PeriodFirstDay(const Json& body, std::int64_t now);
// Page and page size (page from 1, perpage 1..100, default 20).
struct Paging {
    std::int64_t page = 1;
    std::int64_t perPage = 20;
    std::int64_t Offset() const { return (page - 1) * perPage; }
};
Paging ReadPaging(const Json& body);
// "filters" as JSON text for SQL's json_each, or nullopt when there are none.
std::optional<std::string> ReadFilters(const Json& body);
// "friendslist" as JSON text, or nullopt.
std::optional<std::string> ReadFriends(const Json& body);
// A stored "fields" text as an object (an empty object when it does not parse).
Json StoredFields(const std::string& text);
// "fields" of a request as JSON text, at most kMaxFieldsBytes.
std::string ReadFields(const Json& body);

// The "/v1" endpoint.
class TallyonApi {
public:
    TallyonApi(Database& database, const Catalog& catalog, AppSessions& sessions);
    HttpReply Handle(const HttpRequest& request);

private:
    std::string Dispatch(const HttpRequest& request);

    Database& m_database;
    const Catalog& m_catalog;
    AppSessions& m_sessions;
};

}  // namespace standin
