#pragma once
// Web requests over libcurl's multi interface, advanced without threads of our own.
//
// Supported: http and https (TLS peer and host name always verified), redirects between http(s)
// addresses only, gzip/deflate replies, connection reuse between requests of one client.
// Loopback addresses (127.0.0.0/8, ::1, localhost) bypass any proxy from the environment.
// Not supported: other schemes, client certificates, HTTP authentication, cookies.
//
// The game polls the shared client once per frame (Poll never blocks); tests and tools may
// create their own clients and block on them with WaitAll. Main-thread only.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/WebRequest.h"

namespace net {

class WebClient {
public:
    struct Options {
        // Longest wait for a connection (TCP and TLS) to be set up.
        std::chrono::milliseconds connectTimeout{10000};
        // Longest time one transfer may take from start to last byte, redirects included.
        std::chrono::milliseconds totalTimeout{30000};
        // Largest reply body accepted (after content decoding); a longer reply fails.
        std::size_t maxReplyBytes = 8u * 1024u * 1024u;
        // Largest picture DownloadImage decodes, per side in pixels.
        int maxImageSide = 4096;
        int maxRedirects = 5;
        std::string userAgent = "Ravik/1.0";
        // A CA bundle (PEM file) to verify servers against instead of the system's; empty: the system's.
        std::string caFile;
    };

    WebClient();
    explicit WebClient(Options options);
    // Cancels every transfer still under way; their handles stay readable (done, with the
    // error "Request cancelled").
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // The process-wide client that the game uses and the engine polls.
    static WebClient& Shared();

    // Applies to requests started afterwards.
    void SetOptions(const Options& options) { m_options = options; }
    const Options& options() const { return m_options; }

    // Start a request; it is under way at once. A bad address or header gives a handle that is
    // already done with an error, never a null handle.
    std::shared_ptr<WebRequest> Post(std::string_view url, std::string_view body, const Headers& headers = {});
    std::shared_ptr<WebRequest> Get(std::string_view url, const Headers& headers = {});
    // A GET whose reply, when it is a PNG or JPEG picture, is decoded into WebRequest::image().
    std::shared_ptr<WebRequest> DownloadImage(std::string_view url, const Headers& headers = {});

    // Advances every transfer as far as it can go without waiting and completes the finished
    // ones. Cheap when nothing is under way.
    void Poll();

    // Blocking helpers for tests and tools (never for the frame loop): poll until every transfer
    // (or the given one) is done, or the time runs out. True when everything finished in time.
    bool WaitAll(std::chrono::milliseconds timeout);
    bool Wait(const WebRequest& request, std::chrono::milliseconds timeout);

    // How many transfers are under way.
    std::size_t ActiveCount() const;

private:
    friend class WebRequest;
    struct Impl;

    std::shared_ptr<WebRequest> Start(WebRequest::Kind kind, std::string_view url, std::string_view body,
                                      const Headers& headers);
    void Cancel(WebRequest& request, const char* why);
    void Complete(void* easy, int result);
    void WaitOnce(std::chrono::milliseconds limit);

    Options m_options;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace net
