#pragma once
// The portal web API: accounts, sessions, the per-user data store, Kovra points and the
// auto-login script.
//
// Requests are JSON objects POSTed with Content-Type application/json. Replies are JSON objects
// with HTTP 200, failures included, so that clients read their members: {"error": text} for a
// refused request (bad session, wrong password, malformed body), {"errors": {member: [texts]}}
// for members that fail validation. Passwords are kept only as PBKDF2-HMAC-SHA256 hashes with a
// random salt; session keys and browser cookies only as SHA-256 digests.

#include "Catalog.h"
#include "Database.h"
#include "Http.h"
#include "Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace standin {

class PortalApi {
public:
    static constexpr std::int64_t kSessionDays = 30;
    static constexpr std::int64_t kMaxKeysPerUser = 1000;

    PortalApi(Database& database, const Catalog& catalog, int pbkdf2Iterations);

    HttpReply Login(const HttpRequest& request);
    HttpReply Register(const HttpRequest& request);
    HttpReply Retrieve(const HttpRequest& request);
    HttpReply Submit(const HttpRequest& request);
    HttpReply Remove(const HttpRequest& request);
    HttpReply RemoveAll(const HttpRequest& request);
    // GET api/v1/json/points/total/<pid>
    HttpReply Points(const std::string& pid);
    // GET api/user_data/autologin?callback=&app_id=&sessionCookie=
    HttpReply AutoLogin(const HttpRequest& request);

private:
    struct Session {
        std::int64_t userId = 0;
        std::string appId;
    };

    // Runs `handler` on the request's JSON object and turns every failure into its error reply.
    template <typename Handler>
    HttpReply Handle(const HttpRequest& request, Handler&& handler);

    Session RequireSession(Connection& connection, const Json& body);
    // A new session for the user; the reply object of login and registration.
    OrderedJson OpenSession(Connection& connection, std::int64_t userId, const std::string& appId);
    std::string RequireApp(Connection& connection, const Json& body);

    Database& m_database;
    const Catalog& m_catalog;
    int m_iterations;
};

}  // namespace standin
