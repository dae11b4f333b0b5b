#pragma once
// The event-driven HTTP/1.1 front of kovra-standin (Boost.Beast over Asio).
//
// A few I/O threads own every connection, so an idle or slow client costs a socket and a buffer,
// never a worker. A complete request goes to a fixed pool of workers (the database work blocks)
// through a bounded queue; when the queue is full the request is answered at once with 503 and
// Retry-After instead of waiting without limit. A connection that sends nothing for the idle
// time-out, or sends a request too slowly, is closed. Stop lets every request already read finish
// and be answered, closes idle connections and returns from Run.

#include "Http.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace standin {

// What the front calls: the answer to a request, and the reply of that endpoint when the front
// itself refuses it (413: body too large; 503: queue full; 500: the handler threw).
class HttpService {
public:
    virtual ~HttpService() = default;
    virtual HttpReply Handle(const HttpRequest& request) = 0;
    virtual HttpReply Refusal(const HttpRequest& request, int status, const std::string& text) = 0;
};

struct FrontSettings {
    int workers = 16;
    std::size_t queueLimit = 4096;
    int ioThreads = 2;
    std::chrono::milliseconds idleTimeout{15000};  // no request (or a request not complete) for this long
    std::chrono::milliseconds stopTimeout{10000};  // Stop waits this long for requests in flight
    std::size_t maxBodyBytes = 256 * 1024;         // larger bodies get the 413 refusal and a close
    bool logRequests = false;                      // one line per request on standard error
};

class HttpFront {
public:
    HttpFront(FrontSettings settings, HttpService& service);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Listens on address:port (port 0: a free one) with the system's largest backlog; returns the
    // port. Throws std::runtime_error when it cannot.
    int Bind(const std::string& address, int port);
    // Serves until Stop and the drain that follows are over.
    void Run();
    // Thread-safe; graceful (see above).
    void Stop();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// "%41b+c" → "Ab c" (query values), and the path without its '+' rule.
std::string PercentDecode(std::string_view text, bool plusIsSpace);

}  // namespace standin
