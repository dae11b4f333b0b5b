#include "StandinServer.h"

#include "AppSessions.h"
#include "Catalog.h"
#include "Common.h"
#include "Database.h"
#include "GeoIp.h"
#include "Icons.h"
#include "PortalApi.h"
#include "Tallyon.h"
#include "TrackerApi.h"
#include "platform/engine/Log.h"

#include <httplib.h>

#include <chrono>
#include <iostream>
#include <map>

namespace standin {
namespace {

HttpRequest Convert(const httplib::Request& req) {
    HttpRequest r;
    r.method = req.method;
    r.path = req.path;
    r.contentType = req.get_header_value("Content-Type");
    r.remoteAddress = req.remote_addr;
    r.body = req.body;
    r.query = req.params;
    return r;
}

void Send(const HttpReply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.contentType);
}

std::string JsonError(const std::string& message) {
    OrderedJson body;
    body["error"] = message;
    return Dump(body);
}

bool IsTallyonPath(const std::string& path) { return path == "/v1" || path == "/log"; }

std::string IconClass(const std::string& difficulty) {
    return difficulty == "easy" || difficulty == "medium" || difficulty == "hard" ? difficulty : "";
}

}  // namespace

struct StandinServer::Impl {
    Options options;
    Catalog catalog;
    Database database;
    AppSessions appSessions;
    PortalApi portal;
    TallyonApi tallyon;
    TrackerApi tracker;
    std::map<std::string, std::string> icons;  // by difficulty class
    httplib::Server http;
    int port = 0;

    Impl(const Options& o, Catalog c)
        : options(o),
          catalog(std::move(c)),
          database(o.database),
          appSessions(database),
          portal(database, catalog, o.pbkdf2Iterations),
          tallyon(database, catalog, appSessions),
          tracker(database, catalog) {
        {
            auto lease = database.Acquire();
            catalog.Apply(*lease);
            if (o.geoip) LoadGeoIpRanges(*lease, *o.geoip);
        }
        for (const char* difficulty : {"easy", "medium", "hard", ""}) {
            auto png = PaintAchievementIcon(difficulty);
            icons[difficulty] = std::string(png.begin(), png.end());
        }
        Routes();
    }

    void Routes() {
        int threads = options.threads;
        http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
        http.set_payload_max_length(kMaxBodyBytes);
        http.set_keep_alive_max_count(1000);
        // Replies go out in more than one write; without this, Nagle and delayed ACKs stall
        // kept-alive connections for tens of milliseconds.
        http.set_tcp_nodelay(true);
        // The library's default also sets SO_REUSEPORT, which lets a second service bind the same
        // port and silently take half of the requests to another database. Address reuse alone
        // still allows a quick restart.
        http.set_socket_options([](int sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });

        auto post = [this](const char* path, HttpReply (PortalApi::*method)(const HttpRequest&)) {
            http.Post(path, [this, method](const httplib::Request& req, httplib::Response& res) {
                Send((portal.*method)(Convert(req)), res);
            });
        };
        post("/api/user_data/login", &PortalApi::Login);
        post("/api/user_data/register", &PortalApi::Register);
        post("/api/user_data/retrieve", &PortalApi::Retrieve);
        post("/api/user_data/submit", &PortalApi::Submit);
        post("/api/user_data/remove", &PortalApi::Remove);
        post("/api/user_data/remove_all", &PortalApi::RemoveAll);
        http.Get(R"(/api/v1/json/points/total/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) {
            Send(portal.Points(req.matches[1]), res);
        });
        http.Get("/api/user_data/autologin", [this](const httplib::Request& req, httplib::Response& res) {
            Send(portal.AutoLogin(Convert(req)), res);
        });
        http.Post("/log", [this](const httplib::Request& req, httplib::Response& res) {
            Send(tracker.Handle(Convert(req)), res);
        });
        http.Post("/v1", [this](const httplib::Request& req, httplib::Response& res) {
            Send(tallyon.Handle(Convert(req)), res);
        });
        http.Get(R"(/achievements/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            Icon(req.matches[1], req.matches[2], res);
        });
        http.Get("/", [](const httplib::Request&, httplib::Response& res) {
            OrderedJson body;
            body["service"] = "kovra-standin";
            body["status"] = "ok";
            res.set_content(Dump(body), "application/json");
        });

        http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req,
                                                                      httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            if (res.status == 413) {
                // Answered like any refused request of that endpoint, so clients read the reason.
                res.status = 200;
                const std::string text = "Request body too large (at most 65536 bytes).";
                if (IsTallyonPath(req.path)) {
                    res.set_content(FailureReply(kBodyTooLarge, text), "application/json");
                } else {
                    res.set_content(JsonError(text), "application/json");
                }
                res.set_header("Connection", "close");
            } else if (res.status == 404) {
                res.set_content(JsonError("Not found."), "application/json");
            } else {
                res.set_content(JsonError("Request refused (HTTP " + std::to_string(res.status) + ")."),
                                "application/json");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
        http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            engine::Log::Error("kovra-standin: " + req.path + ": " + what);
            res.status = 500;
            res.set_content(IsTallyonPath(req.path) ? FailureReply(kInternalError, "Internal error.")
                                                    : JsonError("Internal error."),
                            "application/json");
        });
        if (options.logRequests) {
            // Paths only: query strings can hold session cookies, bodies passwords.
            http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
                std::cerr << req.method << ' ' << req.path << ' ' << res.status << '\n';
            });
        }
    }

    void Icon(const std::string& appId, const std::string& icon, httplib::Response& res) {
        std::optional<std::string> difficulty;
        if (IsAppId(appId)) {
            auto c = database.Acquire();
            auto q = c->Prepare("SELECT difficulty FROM achievements WHERE app_id = ?1 AND icon = ?2 AND retired = 0");
            q->Bind(1, appId).Bind(2, icon);
            if (q->Step()) difficulty = q->Text(0);
        }
        if (!difficulty) {
            res.status = 404;
            res.set_content(JsonError("Not found."), "application/json");
            return;
        }
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_content(icons.at(IconClass(*difficulty)), "image/png");
    }
};

namespace {

Catalog LoadCatalog(const Options& options) {
    return options.catalog ? Catalog::Load(*options.catalog) : Catalog();
}

}  // namespace

StandinServer::StandinServer(const Options& options)
    : m_impl(std::make_unique<Impl>(options, LoadCatalog(options))) {}

StandinServer::~StandinServer() = default;

int StandinServer::Bind() {
    auto& http = m_impl->http;
    if (m_impl->options.port == 0) {
        m_impl->port = http.bind_to_any_port("127.0.0.1");
        if (m_impl->port <= 0) throw std::runtime_error("cannot bind 127.0.0.1 to a free port");
    } else {
        if (!http.bind_to_port("127.0.0.1", m_impl->options.port)) {
            throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(m_impl->options.port) +
                                     " (in use or not allowed)");
        }
        m_impl->port = m_impl->options.port;
    }
    return m_impl->port;
}

bool StandinServer::Run() { return m_impl->http.listen_after_bind(); }

void StandinServer::Stop() { m_impl->http.stop(); }

}  // namespace standin
