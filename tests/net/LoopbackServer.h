/*
 * Runs an httplib server on a thread of its own and gives tests its address, the last recorded
 * request and a replaceable image. The constructor registers the routes, binds the port and only
 * then starts the thread, so Url works as soon as the object exists. Handlers run on the server's
 * threads while the test calls Last and SetImage, so m_mutex guards the recorded request and the
 * image. Only /echo and /hello record what they receive.
 */
#pragma once
// A small real HTTP server on 127.0.0.1 (free port) for the web client's tests. It records the
// last request it received and serves a few fixed routes.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace nettest {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    // The map's own order is case sensitive, so a find with other capitals can miss; compare the
    // names ignoring case. A repeated header keeps one entry per line received.
    std::multimap<std::string, std::string> headers;  // names in any case (httplib compares ignoring case)
    int count = 0;  // requests received so far
};

class LoopbackServer {
public:
    LoopbackServer() {
        m_server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded before the reply goes out, so a client that has its reply finds this
            // request in Last().
            Record(req);
            res.set_header("X-Reply", "posted");
            res.set_content(req.body, "application/json");
        });
        m_server.Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_header("X-Reply", "first");
            // httplib adds a second header line here and does not replace the first, which lets a
            // test see how repeated headers are read.
            res.set_header("X-Reply", "second");
            res.set_content("hello", "text/plain");
        });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"error\":\"no such thing\"}", "application/json");
        });
        m_server.Get("/teapot", [](const httplib::Request&, httplib::Response& res) {
            res.status = 418;
            res.set_content("short and stout", "text/plain");
        });
        m_server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        m_server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Long enough for any client time-out under test, short enough to stop promptly.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            // Checks the flag every 10 ms, so destroying the server does not have to wait out the
            // 3 seconds.
            while (!m_stopping && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.set_content("late", "text/plain");
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 65536 bytes sent with a Content-Length, so the size is known before the body.
            res.set_content(std::string(64 * 1024, 'x'), "text/plain");
        });
        m_server.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // No Content-Length: the size only shows while the body arrives.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string piece(4096, 'y');
                // 16 pieces of 4096 bytes make 65536, the same size as /big.
                for (int i = 0; i < 16; ++i) {
                    // A failed write means the client has gone; returning false ends the transfer.
                    if (!sink.write(piece.data(), piece.size())) return false;
                }
                sink.done();
                return true;
            });
        });
        m_server.Get("/many-headers", [](const httplib::Request&, httplib::Response& res) {
            // The values alone come to 300 × 1000 = 300000 bytes, while the body stays tiny.
            for (int i = 0; i < 300; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
            res.set_content("small", "text/plain");
        });
        m_server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        m_server.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        m_server.Get("/image", [this](const httplib::Request&, httplib::Response& res) {
            // Held while both are read, so bytes and type come from the same SetImage call.
            std::lock_guard<std::mutex> lock(m_mutex);
            res.set_content(m_image, m_imageType);
        });
        // Without it a reused connection waits for a delayed ACK between header and body writes.
        m_server.set_tcp_nodelay(true);
        // Done before the thread starts, so m_port is final and can be read without the lock.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // bind_to_any_port already listens, so connections queue until the loop accepts them.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    ~LoopbackServer() {
        // Set before stop(), because the join has to wait for handlers still running, and /slow
        // leaves its loop only on this flag or its time limit.
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    // The handlers and the thread hold this object's address, so it must stay where it was built.
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    // Returns a copy, so the caller can inspect it while later requests overwrite m_last.
    ReceivedRequest Last() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

    void SetImage(std::string bytes, std::string type) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_image = std::move(bytes);
        m_imageType = std::move(type);
    }

private:
    void Record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last.method = req.method;
        m_last.path = req.path;
        m_last.body = req.body;
        // Headers of the previous request must go, since emplace on a multimap only adds.
        m_last.headers.clear();
        for (const auto& [k, v] : req.headers) m_last.headers.emplace(k, v);
        ++m_last.count;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    ReceivedRequest m_last;
    std::string m_image;
    std::string m_imageType = "image/png";
};

}  // namespace nettest
