#pragma once
// A small HTTP server of the portal tests' own on 127.0.0.1, for replies the real service never
// gives (a bare "ok", an empty "errors" object, a cut-off transfer, a late answer) and for
// reading exactly what the client sent. Routes answer with a scripted reply; every request is
// recorded.

#include <httplib.h>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace portaltest {

struct Received {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string> headers;
    std::string Query(const std::string& name) const {
        auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    }
    std::string Header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
        return {};
    }
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Waits (in slices, so that the server still stops promptly) before answering.
    std::chrono::milliseconds delay{0};
    // Announces a longer body than it sends, then drops the connection.
    bool cutOff = false;
};

class ScriptedServer {
public:
    using Script = std::function<Reply(const Received&)>;

    ScriptedServer() {
        m_server.new_task_queue = [] { return new httplib::ThreadPool(4); };
        // One request per connection: a worker idling on a kept-alive connection would hold up
        // the server's stop for its whole read time-out.
        m_server.set_keep_alive_max_count(1);
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
        m_server.Post(R"(/.*)", handler);
        m_server.Get(R"(/.*)", handler);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() has no effect on a server that is not running yet.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        m_stopping = true;
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

    // Routes by path; a path without a route answers 404.
    void On(const std::string& path, Script script) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[path] = std::move(script);
    }
    void On(const std::string& path, Reply reply) {
        On(path, [reply](const Received&) { return reply; });
    }

    std::vector<Received> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    std::vector<Received> Requests(const std::string& path) const {
        std::vector<Received> out;
        for (auto& r : Requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    bool stopping() const { return m_stopping; }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        Received r{req.method, req.path, req.body, {}, {}};
        for (const auto& [k, v] : req.params) r.query.emplace(k, v);
        for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
        Script script;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(r);
            if (auto it = m_routes.find(req.path); it != m_routes.end()) script = it->second;
        }
        if (!script) {
            res.status = 404;
            res.set_content("{\"error\":\"no route\"}", "application/json");
            return;
        }
        const Reply reply = script(r);
        const auto until = std::chrono::steady_clock::now() + reply.delay;
        while (!m_stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.status = reply.status;
        if (reply.cutOff) {
            const std::string head = reply.body;
            res.set_content_provider(head.size() + 1000, reply.contentType,
                                     [head](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) sink.write(head.data(), head.size());
                                         return false;
                                     });
            return;
        }
        res.set_content(reply.body, reply.contentType);
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Script> m_routes;
    std::vector<Received> m_received;
};

}  // namespace portaltest
