/*
 * Serves HTTP/1.1 over Boost.Asio: I/O threads read and write, while a fixed set of workers runs
 * the service's Handle. A session reads a request, converts it and queues it; the worker posts the
 * reply back to the session's strand, which writes it and then reads the next request or closes.
 * Session state is touched on that strand, so it needs no lock; the job queue, the session set and
 * the done flag have their own mutexes. Bind comes before Run, which blocks until Stop has let the
 * connections end or its time limit has passed.
 */
#include "HttpFront.h"

#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace standin {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Malformed escapes are kept as they are instead of being refused: "%41" gives "A", but "%4" and
// "%zz" pass through unchanged. The output is raw bytes and may contain any value, including zero.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

namespace {

// Splits before decoding, so an escaped "&" or "=" stays part of its value: "a=1&&b&c=x%3Dy" gives
// a="1", b="" and c="x=y". Repeated names are all kept, in their order of arrival.
std::multimap<std::string, std::string> ParseQuery(std::string_view query) {
    std::multimap<std::string, std::string> params;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        std::string name = PercentDecode(pair.substr(0, eq), true);
        std::string value = eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
        params.emplace(std::move(name), std::move(value));
    }
    return params;
}

// The fixed pool of workers and its bounded queue.
class Workers {
public:
    // The threads start in the constructor body, when every member they use already exists.
    Workers(int count, std::size_t limit) : m_limit(limit) {
        for (int i = 0; i < count; ++i) m_threads.emplace_back([this] { Loop(); });
    }
    ~Workers() { Join(); }

    // False when the queue is full.
    bool TryPush(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            // Refusing here instead of waiting keeps the calling I/O thread free for its other
            // connections, and bounds the memory held by waiting requests.
            if (m_jobs.size() >= m_limit) return false;
            m_jobs.push_back(std::move(job));
        }
        m_ready.notify_one();
        return true;
    }

    // Runs what is queued, then ends the threads.
    void Join() {
        {
            std::lock_guard lock(m_mutex);
            // Set under the lock, so that a worker between testing the condition and falling
            // asleep cannot miss the wake-up.
            m_closing = true;
        }
        m_ready.notify_all();
        for (auto& t : m_threads) {
            // The joinable test makes a second call harmless: the destructor of HttpFront joins
            // first, and the destructor of this class joins again.
            if (t.joinable()) t.join();
        }
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
                // An empty queue after the wait means closing. While jobs remain they are still
                // taken, even when closing.
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs without the lock, so that other workers can take jobs meanwhile. An exception
            // leaving the job would end the process.
            job();
        }
    }

    std::size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

void LogRequest(const HttpRequest& request, int status, std::chrono::steady_clock::time_point start) {
    // Method, path and status only: query strings can hold session cookies, bodies passwords.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char line[600];
    int n = std::snprintf(line, sizeof line, "%s %.400s %d %.1fms\n", request.method.c_str(), request.path.c_str(),
                          status, ms);
    // snprintf returns the length the full text would have had, so the count is capped at what the
    // buffer holds: for 650 it writes 599 bytes. A single fwrite per line keeps lines from
    // different I/O threads apart.
    if (n > 0) std::fwrite(line, 1, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)), stderr);
}

}  // namespace

// Held by shared_ptr because the accept handlers, the I/O threads and the detached stop thread
// each keep it alive while they use it. The io_context is declared before the acceptor and the
// timer, which are built on it and must be destroyed before it.
struct HttpFront::Impl : std::enable_shared_from_this<HttpFront::Impl> {
    class Session;

    FrontSettings settings;
    HttpService& service;
    net::io_context io;
    tcp::acceptor acceptor{io};
    net::steady_timer acceptRetry{io};
    Workers workers;
    std::atomic<bool> stopping{false};
    std::mutex sessionsMutex;
    std::set<std::shared_ptr<Session>> sessions;  // kept here only to reach them at Stop
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;

    Impl(FrontSettings s, HttpService& svc)
        : settings(s), service(svc), io(s.ioThreads), workers(s.workers, s.queueLimit) {}

    class Session : public std::enable_shared_from_this<Session> {
    public:
        Session(Impl& front, tcp::socket socket) : m_front(front), m_stream(std::move(socket)) {
            // Errors go to ec instead of being thrown: a client that has already gone just leaves
            // the remote address empty.
            beast::error_code ec;
            auto remote = m_stream.socket().remote_endpoint(ec);
            if (!ec) m_remote = remote.address().to_string();
            m_stream.socket().set_option(tcp::no_delay(true), ec);
        }

        // Separate from the constructor because shared_from_this needs an owning shared_ptr first.
        // The dispatch moves from the accept handler onto the session's strand.
        void Start() { net::dispatch(m_stream.get_executor(), [self = shared_from_this()] { self->Read(); }); }

        // On the session's strand: closes the connection when it waits for a new request.
        void CloseIfIdle() {
            net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
                // Idle means a read is pending and no byte of a request has arrived, neither in
                // the parser nor in the buffer. The cancelled read then ends in OnRead with an
                // error, which closes the connection; a request already begun is left to finish.
                if (self->m_reading && self->m_parser && !self->m_parser->got_some() && self->m_buffer.size() == 0) {
                    self->m_stream.cancel();
                }
            });
        }

    private:
        void Read() {
            // Catches a session that BeginStop did not find in the set because it was just being
            // added. Bytes already buffered belong to a following request, which is still read and
            // answered.
            if (m_front.stopping && m_buffer.size() == 0) return Close();
            // A parser serves one message, so each request gets a new one. The buffer is kept,
            // since it may already hold the start of the next request.
            m_parser.emplace();
            m_parser->body_limit(m_front.settings.maxBodyBytes);
            m_reading = true;
            // The deadline covers the whole request, header and body, not just the wait for its
            // first byte; Write sets it anew for the reply.
            m_stream.expires_after(m_front.settings.idleTimeout);
            http::async_read(m_stream, m_buffer, *m_parser,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
        }

        void OnRead(beast::error_code ec) {
            m_reading = false;
            m_start = std::chrono::steady_clock::now();
            if (ec == http::error::body_limit) {
                HttpRequest request = Convert(false);
                HttpReply reply = m_front.service.Refusal(request, 413, "Request body too large.");
                // The connection cannot be reused: the rest of the body is unread and would be
                // taken for the next request.
                return Write(request, std::move(reply), false);
            }
            if (ec) return Close();  // the client closed, timed out or sent no HTTP
            HttpRequest request = Convert(true);
            bool keepAlive = m_parser->get().keep_alive();
            auto self = shared_from_this();
            // While a worker has the request, the session has no I/O pending. Without this guard
            // run() could return during a stop, once the acceptor is closed, and the reply would
            // never be sent.
            auto work = net::make_work_guard(m_front.io);
            // The request is captured by copy because the refusal below still needs it when the
            // queue is full.
            bool queued = m_front.workers.TryPush([self, request, keepAlive, work]() mutable {
                HttpReply reply;
                try {
                    reply = self->m_front.service.Handle(request);
                } catch (const std::exception&) {
                    reply = self->m_front.service.Refusal(request, 500, "Internal error.");
                }
                // The worker must not touch the stream itself; posting to the strand makes Write
                // run in turn with the session's other handlers.
                net::post(self->m_stream.get_executor(),
                          [self, request = std::move(request), reply = std::move(reply), keepAlive]() mutable {
                              self->Write(request, std::move(reply), keepAlive);
                          });
                // Released only after the reply has been posted, so that the io_context has work
                // without a gap.
                work.reset();
            });
            if (!queued) {
                // Refusal runs on an I/O thread here and for 413, but on a worker for 500, so it
                // has to cope with concurrent calls and should not block.
                HttpReply reply = m_front.service.Refusal(request, 503, "Service busy; try again shortly.");
                reply.headers.emplace("Retry-After", "1");
                Write(request, std::move(reply), keepAlive);
            }
        }

        // The "?" is searched before decoding, so "%3F" stays in the path, and "+" is a space only
        // in the query. With a body, the text is moved out of the parser, so this can be done once
        // per request.
        HttpRequest Convert(bool withBody) {
            auto& message = m_parser->get();
            HttpRequest r;
            r.method = std::string(message.method_string());
            std::string_view target(message.target().data(), message.target().size());
            std::size_t question = target.find('?');
            r.path = PercentDecode(target.substr(0, question), false);
            if (question != std::string_view::npos) r.query = ParseQuery(target.substr(question + 1));
            auto type = message.find(http::field::content_type);
            if (type != message.end()) r.contentType = std::string(type->value());
            r.remoteAddress = m_remote;
            if (withBody) r.body = std::move(message.body());
            return r;
        }

        void Write(const HttpRequest& request, HttpReply reply, bool keepAlive) {
            if (m_front.settings.logRequests) LogRequest(request, reply.status, m_start);
            auto closeHeader = reply.headers.find("Connection");
            // A reply can ask for the connection to be closed through its Connection header. The
            // header itself is not copied below, because keep_alive() writes the matching one.
            if (closeHeader != reply.headers.end() && closeHeader->second == "close") keepAlive = false;
            if (m_front.stopping) keepAlive = false;
            // async_write keeps only a reference to the message, so the handler holds this pointer
            // until the write has ended.
            auto response = std::make_shared<http::response<http::string_body>>();
            response->version(11);
            response->result(static_cast<unsigned>(reply.status));
            for (const auto& [name, value] : reply.headers) {
                if (name != "Connection") response->set(name, value);
            }
            // Set after the reply's own headers, so contentType wins over a Content-Type among
            // them.
            response->set(http::field::content_type, reply.contentType);
            response->body() = std::move(reply.body);
            response->keep_alive(keepAlive);
            // Derives Content-Length from the body, so the body must be in place by now.
            response->prepare_payload();
            m_stream.expires_after(m_front.settings.idleTimeout);
            http::async_write(m_stream, *response,
                              [self = shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
                                  if (ec || !keepAlive) return self->Close();
                                  self->Read();
                              });
        }

        // Sends FIN, then reads and drops what the client still sends for a moment before closing:
        // closing with unread data would reset the connection and could destroy the reply (a
        // refused large body is the usual case).
        void Close() {
            beast::error_code ec;
            m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
            if (ec) return Finish();
            // Set once for the whole drain, not for each read, so a client that keeps sending
            // cannot hold the connection open beyond it.
            m_stream.expires_after(std::chrono::seconds(1));
            Drain();
        }

        void Drain() {
            m_stream.async_read_some(net::buffer(m_drain), [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return self->Finish();
                self->Drain();
            });
        }

        void Finish() {
            beast::error_code ec;
            m_stream.socket().close(ec);
            // Drops the reference in the session set. The handler that is running still holds the
            // session, so it is destroyed only after that handler has ended.
            m_front.Forget(shared_from_this());
        }

        Impl& m_front;
        beast::tcp_stream m_stream;
        beast::flat_buffer m_buffer;
        std::optional<http::request_parser<http::string_body>> m_parser;
        std::string m_remote;
        char m_drain[4096];
        bool m_reading = false;
        std::chrono::steady_clock::time_point m_start;
    };

    void Forget(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(sessionsMutex);
        sessions.erase(session);
    }

    void Accept() {
        // Every connection gets a strand of its own, so sessions run in parallel on the I/O
        // threads while the handlers of one session never overlap. One accept is pending at a
        // time; its handler starts the next.
        acceptor.async_accept(net::make_strand(io), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
            if (self->stopping || !self->acceptor.is_open()) return;
            if (ec) {
                // Out of descriptors or a connection reset before it was taken: try again shortly
                // instead of spinning or giving up.
                self->acceptRetry.expires_after(std::chrono::milliseconds(50));
                self->acceptRetry.async_wait([self](beast::error_code) {
                    if (!self->stopping) self->Accept();
                });
                return;
            }
            auto session = std::make_shared<Session>(*self, std::move(socket));
            {
                std::lock_guard lock(self->sessionsMutex);
                self->sessions.insert(session);
            }
            session->Start();
            self->Accept();
        });
    }

    void BeginStop() {
        net::post(io, [self = shared_from_this()] {
            // Only the first call goes on, so Stop may be called repeatedly.
            if (self->stopping.exchange(true)) return;
            beast::error_code ec;
            self->acceptor.close(ec);
            self->acceptRetry.cancel();
            std::vector<std::shared_ptr<Session>> open;
            {
                std::lock_guard lock(self->sessionsMutex);
                // Copied so that the lock is not held while the sessions are called. They remove
                // themselves from the set through Forget, which takes the same lock.
                open.assign(self->sessions.begin(), self->sessions.end());
            }
            for (auto& s : open) s->CloseIfIdle();
        });
    }
};

HttpFront::HttpFront(FrontSettings settings, HttpService& service)
    : m_impl(std::make_shared<Impl>(settings, service)) {}

HttpFront::~HttpFront() {
    // After a forced stop, workers may still be inside Handle. Joining them first means that none
    // uses a session or the service any more, so the service must outlive this object.
    m_impl->workers.Join();
    // Sessions hold the Impl through their handlers only while the io_context runs; drop the
    // ones a forced stop left behind.
    std::lock_guard lock(m_impl->sessionsMutex);
    m_impl->sessions.clear();
}

int HttpFront::Bind(const std::string& address, int port) {
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("cannot listen on '" + address + "': not an IP address");
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    auto& a = m_impl->acceptor;
    // Each step runs only if the one before succeeded, so ec keeps the first failure for the
    // message below.
    a.open(endpoint.protocol(), ec);
    // Address reuse allows a quick restart; no SO_REUSEPORT, which would let a second service
    // bind the same port and silently take half of the requests to another database.
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("cannot bind " + address + ":" + std::to_string(port) + " (" + ec.message() + ")");
    }
    // Asks the socket instead of returning the argument: with port 0 the system picks a free port,
    // and the caller learns which.
    return a.local_endpoint().port();
}

void HttpFront::Run() {
    auto impl = m_impl;
    impl->Accept();
    std::vector<std::thread> extra;
    // The calling thread is one of the I/O threads: with ioThreads at 4, three more are started
    // here.
    for (int i = 1; i < impl->settings.ioThreads; ++i) extra.emplace_back([impl] { impl->io.run(); });
    impl->io.run();
    for (auto& t : extra) t.join();
    {
        std::lock_guard lock(impl->doneMutex);
        // Set after every I/O thread has ended, which tells the thread started by Stop that it
        // need not force anything.
        impl->done = true;
    }
    impl->doneSignal.notify_all();
}

void HttpFront::Stop() {
    m_impl->BeginStop();
    // Requests in flight get stopTimeout to finish; then the loop is stopped regardless.
    std::thread([impl = m_impl] {
        std::unique_lock lock(impl->doneMutex);
        if (!impl->doneSignal.wait_for(lock, impl->settings.stopTimeout, [&] { return impl->done; })) {
            impl->io.stop();
        }
    }).detach();
}

}  // namespace standin
