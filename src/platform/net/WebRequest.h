#pragma once
// One HTTP(S) transfer started by a net::WebClient, read by game code once it is done.
//
// Supported: POST with a body and headers, GET, image download (PNG and JPEG decoded to RGBA).
// Not supported: streaming reads of a body before the transfer is done, upload progress,
// cookies kept between requests, schemes other than http and https.
//
// A request is under way from the moment the client returns it. It never calls back; the owner
// checks isDone() once per frame (the engine polls the client in between). Everything here is
// main-thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Request headers, name -> value. Names must be HTTP tokens and values must not contain line
// breaks; a request with a header that breaks these rules fails at once instead of being sent.
using Headers = std::map<std::string, std::string>;

// Orders header names without regard to ASCII case, so lookups such as find("content-type")
// find "Content-Type".
struct HeaderNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Reply headers of the final response (after redirects), names as the server spelled them.
// A header that came more than once holds its values joined with ", ".
using ResponseHeaders = std::map<std::string, std::string, HeaderNameLess>;

// A decoded picture: 4 bytes per pixel (red, green, blue, alpha), rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class WebClient;
namespace detail {
struct Transfer;  // curl state of a running transfer (private to src/platform/net)
}

class WebRequest {
public:
    enum class Kind { Get, Post, Image };

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // True once the transfer has finished, failed or been cancelled. Every other reply accessor
    // reads empty/zero until then.
    bool isDone() const { return m_done; }

    // Empty on success. Otherwise why the request failed:
    //  - a transport failure: curl's text for the code, ": " and the details, e.g.
    //    "Couldn't connect to server: Failed to connect to 127.0.0.1 port 9: Connection refused"
    //    or "Timeout was reached: Operation timed out after 200 milliseconds with 0 bytes received";
    //  - an HTTP status of 400 or more: "HTTP <code>" and the reason phrase when known
    //    ("HTTP 404 Not Found"); the reply body stays readable through text();
    //  - a reply larger than the client's limit, an undecodable image, a bad address or header,
    //    or a cancellation.
    const std::string& error() const { return m_error; }
    bool failed() const { return !m_error.empty(); }

    // The HTTP status of the final response; 0 when no response arrived.
    long responseCode() const { return m_responseCode; }

    // The reply body (after content decoding), as text and as bytes. Also set for HTTP errors.
    const std::string& text() const { return m_body; }
    std::span<const std::uint8_t> bytes() const;

    const ResponseHeaders& responseHeaders() const { return m_responseHeaders; }
    // The value of one reply header (any case), or nothing when the reply had none.
    std::optional<std::string> responseHeader(std::string_view name) const;

    // The address as it was requested.
    const std::string& url() const { return m_url; }
    Kind kind() const { return m_kind; }

    // For DownloadImage: the decoded picture once done without error; null otherwise.
    const Image* image() const { return m_image ? &*m_image : nullptr; }

    // Stops a transfer that is still under way; it then reads as done with the error
    // "Request cancelled". No effect on a finished request. Dropping the last handle of a
    // running request does NOT cancel it: the client finishes it (fire-and-forget posts arrive).
    void Cancel();

private:
    friend class WebClient;

    WebRequest(Kind kind, std::string url);
    // Marks the request done; an empty error is success. Drops the transfer.
    void Finish(std::string error);

    Kind m_kind;
    std::string m_url;
    bool m_done = false;
    std::string m_error;
    long m_responseCode = 0;
    std::string m_body;
    ResponseHeaders m_responseHeaders;
    std::optional<Image> m_image;

    std::unique_ptr<detail::Transfer> m_transfer;  // alive only while the transfer runs
    WebClient* m_owner = nullptr;  // set while the owner's multi handle drives the transfer
};

}  // namespace net
