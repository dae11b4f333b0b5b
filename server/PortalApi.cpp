/*
 * Answers the portal's requests for accounts, sessions, stored user values and achievement points.
 * Calls with a JSON body go through Handle, which checks the body, lends the handler a database
 * connection and turns exceptions into replies, so a handler refuses a request by throwing.
 * Register and Login end in OpenSession, which issues a token and a cookie. The calls on stored
 * values present the token to RequireSession, while AutoLogin trades the cookie for a new pair.
 * Points and AutoLogin take no JSON body and do their own error handling.
 */
#include "PortalApi.h"

#include "Common.h"
#include "Crypto.h"
#include "platform/engine/Log.h"

#include <regex>
#include <stdexcept>
#include <vector>

namespace standin {
namespace {

// A refused request: {"error": message} plus optional members (retrieve adds "key").
class PortalError : public std::runtime_error {
public:
    explicit PortalError(const std::string& message, OrderedJson extra = OrderedJson::object())
        : std::runtime_error(message), m_extra(std::move(extra)) {}
    const OrderedJson& Extra() const { return m_extra; }

private:
    OrderedJson m_extra;
};

// Several members failed validation: {"errors": {member: [texts]}} in the order found.
class ValidationErrors : public std::runtime_error {
public:
    explicit ValidationErrors(OrderedJson errors) : std::runtime_error("validation"), m_errors(std::move(errors)) {}
    const OrderedJson& Errors() const { return m_errors; }

private:
    OrderedJson m_errors;
};

std::string Reply(const OrderedJson& value) { return Dump(value); }

// Members of extra are copied last, so one named "error" would replace the message.
std::string ErrorBody(const std::string& message, const OrderedJson& extra = OrderedJson::object()) {
    OrderedJson reply;
    reply["error"] = message;
    for (const auto& [key, value] : extra.items()) reply[key] = value;
    return Reply(reply);
}

OrderedJson StatusOk() {
    OrderedJson reply;
    reply["status"] = "ok";
    return reply;
}

struct UserRecord {
    std::string email;
    std::string nickname;
    std::string pid;
};

// A user row that is gone gets the same refusal as an expired session, so the client has one case
// to handle: log in again.
UserRecord LoadUser(Connection& c, std::int64_t userId) {
    auto q = c.Prepare("SELECT email, nickname, pid FROM users WHERE id = ?1");
    q->Bind(1, userId);
    if (!q->Step()) throw PortalError("Invalid or expired session.");
    return {q->Text(0), q->Text(1), q->Text(2)};
}

constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kMaxPassword = 256;
constexpr std::size_t kMaxKeyBytes = 128;

}  // namespace

PortalApi::PortalApi(Database& database, const Catalog& catalog, int pbkdf2Iterations)
    : m_database(database), m_catalog(catalog), m_iterations(pbkdf2Iterations) {}

// Refusals leave the reply's default status and explain themselves in the body; only unexpected
// exceptions set 500, and their details go to the log, not to the client. As a DbTransient can
// lead to a retry, the handler may run again for the same request and should keep its lasting
// effects inside its transaction.
template <typename Handler>
HttpReply PortalApi::Handle(const HttpRequest& request, Handler&& handler) {
    HttpReply reply;
    try {
        if (request.body.size() > kMaxBodyBytes) throw PortalError("Request body too large (at most 65536 bytes).");
        if (!HasMediaType(request.contentType, "application/json")) {
            throw PortalError("Content-Type must be application/json.");
        }
        auto body = ParseBody(request.body);
        if (!body || !body->is_object()) throw PortalError("Request body must be a JSON object.");
        // Taken only after the body has passed, so a malformed request does not occupy a
        // connection. The lease is held for the whole handler, including any password hashing.
        auto lease = m_database.Acquire();
        reply.body = Reply(handler(*lease, *body));
    } catch (const PortalError& e) {
        reply.body = ErrorBody(e.what(), e.Extra());
    } catch (const ValidationErrors& e) {
        OrderedJson errors;
        errors["errors"] = e.Errors();
        reply.body = Reply(errors);
    } catch (const MemberError& e) {
        OrderedJson errors;
        errors["errors"][e.Member()] = OrderedJson::array({e.Problem()});
        reply.body = Reply(errors);
    } catch (const DbTransient&) {
        // This clause has to stand ahead of the one for std::exception, which would answer 500 and
        // prevent the retry.
        throw;  // retried or answered 503 by the front
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("kovra-standin: ") + request.path + ": " + e.what());
        reply.status = 500;
        reply.body = ErrorBody("Internal error.");
    }
    return reply;
}

std::string PortalApi::RequireApp(Connection& c, const Json& body) {
    std::string appId = RequiredText(body, "app_id", 64);
    if (!m_catalog.EnsureApp(c, appId)) throw PortalError("Unknown app_id.");
    return appId;
}

// The table holds digests, so the presented token is digested before the lookup. The app id comes
// from the session row and not from the body, which ties calls on stored values to the app the
// user logged in to.
PortalApi::Session PortalApi::RequireSession(Connection& c, const Json& body) {
    std::string token = RequiredText(body, "session", 128);
    // A session whose expires_at equals the current second is already over; the cleanup in
    // OpenSession uses <= to match.
    auto q = c.Prepare("SELECT user_id, app_id FROM portal_sessions WHERE token_digest = ?1 AND expires_at > ?2");
    q->Bind(1, TokenDigest(token)).Bind(2, NowSeconds());
    if (!q->Step()) throw PortalError("Invalid or expired session.");
    return {q->Int(0), q->Text(1)};
}

// Callers hold a transaction, so the cleanup, the new session and any change to the user take
// effect together. Only digests of the token and cookie are stored; the plain texts leave in the
// reply and cannot be read back later.
OrderedJson PortalApi::OpenSession(Connection& c, std::int64_t userId, const std::string& appId) {
    std::string token = RandomHex(32);
    std::string cookie = RandomHex(32);
    std::int64_t now = NowSeconds();
    {
        auto q = c.Prepare("DELETE FROM portal_sessions WHERE expires_at <= ?1");
        q->Bind(1, now).Run();
    }
    {
        auto q = c.Prepare(
            "INSERT INTO portal_sessions (token_digest, cookie_digest, user_id, app_id, created_at, expires_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        q->Bind(1, TokenDigest(token)).Bind(2, TokenDigest(cookie)).Bind(3, userId).Bind(4, appId).Bind(5, now);
        q->Bind(6, now + kSessionDays * 86400).Run();
    }
    UserRecord user = LoadUser(c, userId);
    OrderedJson reply;
    reply["user"]["nickname"] = user.nickname;
    reply["user"]["email"] = user.email;
    reply["user"]["pid"] = user.pid;
    reply["sessionKey"] = token;
    reply["sessionCookie"] = cookie;
    return reply;
}

// Validation has two rounds: format checks that collect the problems of all members, then, inside
// the transaction, the checks for values already taken. User and first session are committed
// together, so a failure in OpenSession does not leave an account behind.
HttpReply PortalApi::Register(const HttpRequest& request) {
    return Handle(request, [&](Connection& c, const Json& body) {
        std::string appId = RequireApp(c, body);
        OrderedJson errors = OrderedJson::object();
        auto add = [&](const char* member, const std::string& text) {
            if (!errors.contains(member)) errors[member] = OrderedJson::array();
            errors[member].push_back(text);
        };
        // On a problem this records a message and returns an empty text, which the checks below
        // skip. A blank email thus gets "can't be blank" without also being called invalid.
        auto text = [&](const char* member, std::size_t max) -> std::string {
            try {
                auto value = OptionalText(body, member, max);
                if (!value || value->empty()) add(member, "can't be blank");
                return value.value_or("");
            } catch (const MemberError& e) {
                add(member, e.Problem());
                return {};
            }
        };
        std::string email = text("email", 254);
        std::string nickname = text("nickname", 64);
        std::string password = text("password", kMaxPassword);
        if (!email.empty() && !IsEmail(email)) add("email", "is not a valid email address");
        if (!nickname.empty() && (!IsAlphanumeric(nickname) || nickname.size() < 3 || nickname.size() > 20)) {
            add("nickname", "must be 3 to 20 letters or digits");
        }
        if (!password.empty() && password.size() < kMinPassword) add("password", "must be at least 6 characters");
        if (!errors.empty()) throw ValidationErrors(errors);

        // The slow hash runs before the write lock is taken.
        auto salt = RandomBytes(16);
        auto hash = DerivePasswordHash(password, salt, m_iterations);
        // Both lookups and the insert share this transaction, so that another registration cannot
        // take the email or nickname in between. No key is passed, unlike in Login, because these
        // values have to be unique among all users.
        Transaction tx(c);
        {
            auto q = c.Prepare("SELECT 1 FROM users WHERE email = ?1");
            q->Bind(1, email);
            if (q->Step()) add("email", "has already been taken");
        }
        {
            auto q = c.Prepare("SELECT 1 FROM users WHERE nickname = ?1");
            q->Bind(1, nickname);
            if (q->Step()) add("nickname", "has already been taken");
        }
        if (!errors.empty()) throw ValidationErrors(errors);
        std::int64_t userId = 0;
        {
            auto q = c.Prepare(
                "INSERT INTO users (email, nickname, pid, password_hash, password_salt, password_iterations,"
                " created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id");
            q->Bind(1, email).Bind(2, nickname).Bind(3, RandomHex(12)).BindBlob(4, hash).BindBlob(5, salt);
            q->Bind(6, m_iterations).Bind(7, NowSeconds());
            if (!q->Step()) throw DbError("user insert returned no id");
            userId = q->Int(0);
        }
        OrderedJson reply = OpenSession(c, userId, appId);
        tx.Commit();
        return reply;
    });
}

// Repeats the hash with the stored salt and iteration count and compares the results. All hashing
// is done before the transaction opens, which keeps the transaction short.
HttpReply PortalApi::Login(const HttpRequest& request) {
    return Handle(request, [&](Connection& c, const Json& body) {
        std::string appId = RequireApp(c, body);
        std::string login = RequiredText(body, "login", 254);
        std::string password = RequiredText(body, "password", kMaxPassword);
        std::optional<std::int64_t> userId;
        std::vector<std::uint8_t> stored, salt;
        // For a known user the row's own count replaces this one, since a hash can be reproduced
        // only with the count it was made with.
        int iterations = m_iterations;
        {
            auto q = c.Prepare(
                "SELECT id, password_hash, password_salt, password_iterations FROM users WHERE email = ?1");
            q->Bind(1, login);
            if (q->Step()) {
                userId = q->Int(0);
                stored = q->Blob(1);
                salt = q->Blob(2);
                iterations = static_cast<int>(q->Int(3));
            }
        }
        // An unknown e-mail costs the same hash as a known one, so timing does not tell them apart.
        if (!userId) salt = std::vector<std::uint8_t>(16, 0);
        auto hash = DerivePasswordHash(password, salt, iterations);
        // An unknown email and a wrong password get the same message, so the text does not reveal
        // which accounts exist.
        if (!userId || !ConstantTimeEquals(hash, stored)) throw PortalError("Invalid email or password.");

        std::optional<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> upgraded;
        // The plain password is at hand only during a login, so an old hash is strengthened here:
        // a row made with 1000 iterations is rehashed with a new salt when the service runs with
        // 600000. A row with a higher count than the current one is left as it is.
        if (iterations < m_iterations) {
            auto newSalt = RandomBytes(16);
            upgraded.emplace(DerivePasswordHash(password, newSalt, m_iterations), newSalt);
        }
        // Writes only this user's rows (and drops expired sessions, which no one reads).
        Transaction tx(c, "user\n" + std::to_string(*userId));
        if (upgraded) {
            auto q = c.Prepare(
                "UPDATE users SET password_hash = ?2, password_salt = ?3, password_iterations = ?4 WHERE id = ?1");
            q->Bind(1, *userId).BindBlob(2, upgraded->first).BindBlob(3, upgraded->second).Bind(4, m_iterations).Run();
        }
        OrderedJson reply = OpenSession(c, *userId, appId);
        tx.Commit();
        return reply;
    });
}

HttpReply PortalApi::Retrieve(const HttpRequest& request) {
    return Handle(request, [&](Connection& c, const Json& body) {
        Session session = RequireSession(c, body);
        std::string key = RequiredText(body, "key", kMaxKeyBytes);
        auto q = c.Prepare("SELECT value FROM user_data WHERE user_id = ?1 AND app_id = ?2 AND key = ?3");
        q->Bind(1, session.userId).Bind(2, session.appId).Bind(3, key);
        if (!q->Step()) {
            OrderedJson extra;
            extra["key"] = key;
            throw PortalError("No data is stored under this key.", extra);
        }
        OrderedJson reply;
        reply["key"] = key;
        // jsondata is a string that holds JSON text, not nested JSON: a stored {"a":1} is sent as
        // "{\"a\":1}", and the client has to parse it a second time.
        reply["jsondata"] = q->Text(0);
        return reply;
    });
}

HttpReply PortalApi::Submit(const HttpRequest& request) {
    return Handle(request, [&](Connection& c, const Json& body) {
        Session session = RequireSession(c, body);
        std::string key = RequiredText(body, "key", kMaxKeyBytes);
        if (IsAbsent(body, "value")) throw MemberError("value", "can't be blank");
        // The value is the JSON text of the stored value; a client that sends the value itself
        // gets it stored as its JSON text.
        const Json& value = body.at("value");
        // The string "5" and the number 5 both end up stored as the text 5. A JSON string must
        // bring its own inner quotes; a bare hello is no JSON text and is refused. The parse below
        // serves only the checks, and a string value is stored exactly as sent.
        std::string text = value.is_string() ? value.get<std::string>() : Dump(value);
        auto parsed = ParseBody(text);
        if (!parsed) throw MemberError("value", "is not valid JSON text");
        if (JsonDepth(*parsed) > kMaxStoredDepth) {
            throw MemberError("value", "is nested too deeply (at most " + std::to_string(kMaxStoredDepth) + " levels)");
        }
        // Reads and writes only this user's values of this app.
        Transaction tx(c, "user\n" + std::to_string(session.userId));
        {
            auto q = c.Prepare(
                "SELECT COUNT(*), SUM(CASE WHEN key = ?3 THEN 1 ELSE 0 END) FROM user_data WHERE user_id = ?1 AND app_id = ?2");
            q->Bind(1, session.userId).Bind(2, session.appId).Bind(3, key);
            // Only a new key can hit the limit: with 1000 keys stored, SUM is 1 for an existing
            // key, which may still be overwritten, and 0 for a new one, which is refused. Without
            // any rows SUM is NULL, but COUNT is then 0 and below the limit.
            if (q->Step() && q->Int(1) == 0 && q->Int(0) >= kMaxKeysPerUser) {
                throw PortalError("Too many keys stored (at most 1000 per user and app).");
            }
        }
        {
            auto q = c.Prepare(
                "INSERT INTO user_data (user_id, app_id, key, value, updated_at) VALUES (?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT (user_id, app_id, key) DO UPDATE SET value = ?4, updated_at = ?5");
            q->Bind(1, session.userId).Bind(2, session.appId).Bind(3, key).Bind(4, text).Bind(5, NowSeconds()).Run();
        }
        tx.Commit();
        return StatusOk();
    });
}

// Removing a key that is not stored also answers ok, so a client can repeat the call without harm.
HttpReply PortalApi::Remove(const HttpRequest& request) {
    return Handle(request, [&](Connection& c, const Json& body) {
        Session session = RequireSession(c, body);
        std::string key = RequiredText(body, "key", kMaxKeyBytes);
        auto q = c.Prepare("DELETE FROM user_data WHERE user_id = ?1 AND app_id = ?2 AND key = ?3");
        q->Bind(1, session.userId).Bind(2, session.appId).Bind(3, key).Run();
        return StatusOk();
    });
}

// Clears the values of the session's app only; what the user stored under other apps remains.
HttpReply PortalApi::RemoveAll(const HttpRequest& request) {
    return Handle(request, [&](Connection& c, const Json& body) {
        Session session = RequireSession(c, body);
        auto q = c.Prepare("DELETE FROM user_data WHERE user_id = ?1 AND app_id = ?2");
        q->Bind(1, session.userId).Bind(2, session.appId).Run();
        return StatusOk();
    });
}

// Needs no session, only the pid, and adds up points across all apps. A 10-point achievement
// awarded three times adds 10, where a join with the awards would add 30. A known player without
// awards gets 0 through COALESCE, as SUM over no rows is NULL.
HttpReply PortalApi::Points(const std::string& pid) {
    HttpReply reply;
    try {
        auto c = m_database.Acquire();
        bool known = false;
        // A malformed pid skips the query and gets the same answer as one that no user has.
        if (IsPid(pid)) {
            auto q = c->Prepare("SELECT 1 FROM users WHERE pid = ?1");
            q->Bind(1, pid);
            known = q->Step();
        }
        if (!known) {
            reply.body = ErrorBody("Unknown player.");
            return reply;
        }
        // Each achievement counts once, however many awards of it the player holds.
        auto q = c->Prepare(
            "SELECT COALESCE(SUM(a.points), 0) FROM achievements AS a WHERE EXISTS"
            " (SELECT 1 FROM achievement_awards AS w WHERE w.achievement_id = a.id AND w.player_id = ?1)");
        q->Bind(1, pid);
        OrderedJson body;
        body["pid"] = pid;
        body["points"] = q->Step() ? q->Int(0) : 0;
        reply.body = Reply(body);
    } catch (const DbTransient&) {
        throw;  // retried or answered 503 by the front
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("kovra-standin: points: ") + e.what());
        reply.status = 500;
        reply.body = ErrorBody("Internal error.");
    }
    return reply;
}

// The reply is a script that calls callback with the result. Once the callback is accepted,
// failures other than DbTransient are passed as its argument too, so the page that loads the
// script gets to see them. A valid cookie opens a further session and leaves the one it belongs to
// in place until that expires.
HttpReply PortalApi::AutoLogin(const HttpRequest& request) {
    HttpReply reply;
    // The callback becomes script text: only a plain identifier may pass.
    static const std::regex kIdentifier("[A-Za-z_$][A-Za-z0-9_$]{0,63}");
    std::string callback = request.Query("callback");
    // regex_match has to cover the whole text, so the name has 1 to 64 characters. This refusal is
    // plain JSON with status 400, because there is no usable function name to wrap it in.
    if (!std::regex_match(callback, kIdentifier)) {
        reply.status = 400;
        reply.body = ErrorBody("callback must be a JavaScript identifier.");
        return reply;
    }
    std::string result;
    try {
        auto c = m_database.Acquire();
        std::string appId = request.Query("app_id");
        std::string cookie = request.Query("sessionCookie");
        std::optional<std::int64_t> userId;
        // The length is bounded before the cookie is digested, and a bad app id or cookie gets the
        // same "Not logged in." as an expired session.
        if (IsAppId(appId) && !cookie.empty() && cookie.size() <= 128) {
            auto q = c->Prepare(
                "SELECT user_id FROM portal_sessions WHERE cookie_digest = ?1 AND app_id = ?2 AND expires_at > ?3");
            q->Bind(1, TokenDigest(cookie)).Bind(2, appId).Bind(3, NowSeconds());
            if (q->Step()) userId = q->Int(0);
        }
        if (userId) {
            // The key has the same form as in Login and Submit, so work on one user's rows is
            // named alike in all three.
            Transaction tx(*c, "user\n" + std::to_string(*userId));
            OrderedJson session = OpenSession(*c, *userId, appId);
            tx.Commit();
            result = Reply(session);
        } else {
            result = ErrorBody("Not logged in.");
        }
    } catch (const DbTransient&) {
        throw;  // retried or answered 503 by the front
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("kovra-standin: autologin: ") + e.what());
        result = ErrorBody("Internal error.");
    }
    reply.contentType = "application/javascript; charset=utf-8";
    // The body can carry a fresh token and cookie, so no cache may keep it.
    reply.headers.emplace("Cache-Control", "no-store");
    // Holds browsers to the declared script type instead of letting them guess one from the body.
    reply.headers.emplace("X-Content-Type-Options", "nosniff");
    reply.body = callback + "(" + result + ")";
    return reply;
}

}  // namespace standin
