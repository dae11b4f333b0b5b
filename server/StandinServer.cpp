/*
 * Builds the service from its parts and routes each HTTP request to one of them. Construction
 * loads the catalog, opens the database, writes the catalog and geoip data into it and paints the
 * icons, all before the port is bound. For a request, Handle runs Route under RetryConflicts, and
 * Route picks the API by method and path. Database trouble that outlasts the retries becomes a 503
 * through Refusal, which shapes errors to suit the endpoint.
 */
#include "StandinServer.h"

#include "AppSessions.h"
#include "Catalog.h"
#include "Common.h"
#include "Database.h"
#include "GeoIp.h"
#include "HttpFront.h"
#include "Icons.h"
#include "PortalApi.h"
#include "Tallyon.h"
#include "TrackerApi.h"
#include "platform/engine/Log.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <map>

namespace standin {
namespace {

std::string JsonError(const std::string& message) {
    OrderedJson body;
    body["error"] = message;
    return Dump(body);
}

// Paths whose errors use the FailureReply envelope with a numeric code; the others get a plain
// {"error": text}. The tracking endpoint /log belongs here too, although another class handles it.
bool IsTallyonPath(const std::string& path) { return path == "/v1" || path == "/log"; }

// Folds every unknown difficulty into "", which has an icon of its own, so the lookup in Icon
// always finds an entry.
std::string IconClass(const std::string& difficulty) {
    return difficulty == "easy" || difficulty == "medium" || difficulty == "hard" ? difficulty : "";
}

HttpReply JsonReply(int status, const std::string& body) {
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The part of `path` after `prefix` when it is one non-empty segment (or any segment, empty too,
// when `allowEmpty`); nullopt otherwise.
std::optional<std::string> Segment(const std::string& path, std::string_view prefix, bool allowEmpty) {
    // With the prefix "/api/v1/json/points/total/", a path ending in "total/abc" gives "abc",
    // while "total/abc/d" gives nullopt because of the second slash. A path shorter than the
    // prefix does not match.
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = path.substr(prefix.size());
    if (rest.find('/') != std::string::npos || (rest.empty() && !allowEmpty)) return std::nullopt;
    return rest;
}

FrontSettings FrontFor(const Options& o) {
    FrontSettings s;
    s.workers = o.threads;
    s.queueLimit = static_cast<std::size_t>(o.queue);
    s.logRequests = o.logRequests;
    s.stopTimeout = std::chrono::seconds(o.stopSeconds);
    return s;
}

}  // namespace

// The order of the members matters. The APIs are constructed with references to database, catalog
// and appSessions, so those come first; front comes last, so that it is built after everything it
// serves and destroyed before it.
struct StandinServer::Impl : HttpService {
    using PortalMethod = HttpReply (PortalApi::*)(const HttpRequest&);

    Options options;
    Catalog catalog;
    Database database;
    AppSessions appSessions;
    PortalApi portal;
    TallyonApi tallyon;
    TrackerApi tracker;
    std::map<std::string, std::string> icons;  // by difficulty class
    HttpFront front;
    // Guards lastUnavailableLog, which requests on several worker threads may reach at once.
    std::mutex logMutex;
    std::chrono::steady_clock::time_point lastUnavailableLog;

    Impl(const Options& o, Catalog c)
        : options(o),
          catalog(std::move(c)),
          database(o.database),
          appSessions(database),
          portal(database, catalog, o.pbkdf2Iterations),
          tallyon(database, catalog, appSessions),
          tracker(database, catalog),
          front(FrontFor(o), *this) {
        RetryConflicts([&] {  // instances starting together write the same rows
            auto lease = database.Acquire();
            catalog.Apply(*lease);
            if (o.geoip) LoadGeoIpRanges(*lease, *o.geoip);
        });
        // Painted once, with "" for achievements of no known difficulty. The map is only read
        // afterwards, so requests share it without a lock.
        for (const char* difficulty : {"easy", "medium", "hard", ""}) {
            auto png = PaintAchievementIcon(difficulty);
            icons[difficulty] = std::string(png.begin(), png.end());
        }
    }

    HttpReply Handle(const HttpRequest& req) override {
        try {
            // Route can run more than once for a single request, so a handler must not leave
            // effects outside the database transaction that a second run would repeat.
            return RetryConflicts([&] { return Route(req); });
        } catch (const DbTransient& e) {
            // The database is down or restarting (or a write kept losing races): nothing was
            // kept, and the client is told to come back, never that it worked.
            LogUnavailable(e.what());
            // On /v1 and /log the body carries kInternalError along with the 503 status.
            HttpReply reply = Refusal(req, 503, "Service temporarily unavailable (database); try again shortly.");
            reply.headers.emplace("Retry-After", "1");
            return reply;
        }
    }

    // One log line per second at most while the database is away.
    void LogUnavailable(const std::string& what) {
        auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(logMutex);
        // Messages within the second are dropped, not counted. The time is read before the lock,
        // so a thread that waited may hold a slightly older time than the last entry; the
        // difference is then negative and it stays quiet too.
        if (now - lastUnavailableLog < std::chrono::seconds(1)) return;
        lastUnavailableLog = now;
        engine::Log::Error("kovra-standin: " + what);
    }

    HttpReply Route(const HttpRequest& req) {
        // Matched on the exact path and for POST only; a known path with the wrong method falls
        // through to the 404 at the end.
        static const std::map<std::string, PortalMethod, std::less<>> kPortalPosts = {
            {"/api/user_data/login", &PortalApi::Login},       {"/api/user_data/register", &PortalApi::Register},
            {"/api/user_data/retrieve", &PortalApi::Retrieve}, {"/api/user_data/submit", &PortalApi::Submit},
            {"/api/user_data/remove", &PortalApi::Remove},     {"/api/user_data/remove_all", &PortalApi::RemoveAll},
        };
        if (req.method == "POST") {
            if (auto it = kPortalPosts.find(req.path); it != kPortalPosts.end()) return (portal.*(it->second))(req);
            if (req.path == "/log") return tracker.Handle(req);
            if (req.path == "/v1") return tallyon.Handle(req);
        } else if (req.method == "GET") {
            // An empty player id is let through, so Points decides the answer for it instead of
            // the general 404.
            if (auto pid = Segment(req.path, "/api/v1/json/points/total/", true)) return portal.Points(*pid);
            if (req.path == "/api/user_data/autologin") return portal.AutoLogin(req);
            if (req.path.rfind("/achievements/", 0) == 0) {
                std::string rest = req.path.substr(std::strlen("/achievements/"));
                std::size_t slash = rest.find('/');
                // For "/achievements/APP/ICON" the rest is "APP/ICON" and slash is 3, so the
                // prefix is "APP/" and the icon "ICON". A slash at 0 means an empty app id, and a
                // further slash makes Segment refuse; both end in the 404.
                if (slash != std::string::npos && slash > 0) {
                    if (auto icon = Segment(rest, rest.substr(0, slash + 1), false)) return Icon(rest.substr(0, slash), *icon);
                }
            }
            if (req.path == "/") {
                OrderedJson body;
                body["service"] = "kovra-standin";
                body["status"] = "ok";
                return JsonReply(200, Dump(body));
            }
            if (req.path == "/healthz") return Health();
        }
        return JsonReply(404, JsonError("Not found."));
    }

    HttpReply Refusal(const HttpRequest& req, int status, const std::string& text) override {
        // Only the path goes into this log line.
        if (status == 500) engine::Log::Error("kovra-standin: " + req.path + ": handler failed");
        HttpReply reply;
        // Returns before the status is assigned, so an oversized body is answered with HttpReply's
        // default status and not with 413.
        if (status == 413) {
            // Answered like any refused request of that endpoint, so clients read the reason.
            reply.headers.emplace("Connection", "close");
            reply.body = IsTallyonPath(req.path) ? FailureReply(kBodyTooLarge, text) : JsonError(text);
            return reply;
        }
        reply.status = status;
        reply.body = IsTallyonPath(req.path) ? FailureReply(kInternalError, text) : JsonError(text);
        return reply;
    }

    // Up when the database answers; load balancers take an instance out on anything else.
    HttpReply Health() {
        OrderedJson body;
        try {
            // Failures are caught here, so an outage neither reaches the retry and log in Handle
            // nor gets its Retry-After header.
            auto c = database.Acquire();
            auto q = c->Prepare("SELECT 1");
            q->Step();
            body["status"] = "ok";
            return JsonReply(200, Dump(body));
        } catch (const std::exception& e) {
            body["status"] = "unavailable";
            // A fixed text; the database's own message stays out of the reply.
            body["error"] = "database unavailable";
            return JsonReply(503, Dump(body));
        }
    }

    HttpReply Icon(const std::string& appId, const std::string& icon) {
        std::optional<std::string> difficulty;
        // The id is checked before a connection is taken, so a malformed one costs no query. It
        // ends in the same 404 as an unknown or retired achievement.
        if (IsAppId(appId)) {
            auto c = database.Acquire();
            auto q = c->Prepare("SELECT difficulty FROM achievements WHERE app_id = ?1 AND icon = ?2 AND retired = 0");
            q->Bind(1, appId).Bind(2, icon);
            if (q->Step()) difficulty = q->Text(0);
        }
        if (!difficulty) return JsonReply(404, JsonError("Not found."));
        HttpReply reply;
        // Caches may keep the image for an hour, so a changed difficulty or a retirement can take
        // that long to show.
        reply.headers.emplace("Cache-Control", "public, max-age=3600");
        reply.contentType = "image/png";
        reply.body = icons.at(IconClass(*difficulty));
        return reply;
    }
};

namespace {

// Without a catalog file the service starts with an empty catalog. This runs before Impl is
// constructed, so an unusable file throws before the database is opened.
Catalog LoadCatalog(const Options& options) {
    Catalog catalog = options.catalog ? Catalog::Load(*options.catalog) : Catalog();
    if (options.catalogAppsOnly) catalog.Close();
    return catalog;
}

}  // namespace

StandinServer::StandinServer(const Options& options)
    : m_impl(std::make_unique<Impl>(options, LoadCatalog(options))) {}

StandinServer::~StandinServer() = default;

// Listens on the loopback address only, so other machines cannot connect directly. Call it before
// Run.
int StandinServer::Bind() { return m_impl->front.Bind("127.0.0.1", m_impl->options.port); }

// Blocks the calling thread until the front has finished, so Stop has to come from elsewhere.
bool StandinServer::Run() {
    m_impl->front.Run();
    return true;
}

void StandinServer::Stop() { m_impl->front.Stop(); }

}  // namespace standin
