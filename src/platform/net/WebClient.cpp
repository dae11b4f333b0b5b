/*
 * Runs HTTP requests side by side on one curl multi handle. Start checks the address and headers,
 * builds a Transfer that curl reads from and writes into, and files the request in Impl's active
 * map. Poll lets curl move data, which calls OnHeader and OnBody, and hands finished transfers to
 * Complete, which settles the error, moves the results into the request and finishes it. Request
 * failures are reported through Finish, while curl start-up errors are thrown by the constructor.
 * Transfers advance only inside Start, Poll and the wait functions, so a caller must keep polling
 * or waiting.
 */
#include "platform/net/WebClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/net/CurlHandles.h"

namespace net {

// Index: curl set-up | reply callbacks | address checks | WebClient

namespace {

// ---- curl set-up --------------------------------------------------------------------------

void GlobalInitOnce() {
    // curl_global_init is thread-safe since 7.84; doing it once here keeps curl_easy_init from
    // doing it implicitly at an unpredictable moment.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) throw std::runtime_error(std::string("curl_global_init failed: ") + curl_easy_strerror(rc));
}

std::string Trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

std::string LowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Reason phrases of the statuses a web service commonly answers with. A known code is described
// the same way over HTTP/1 (which sends a phrase) and HTTP/2 (which does not).
const char* StandardReason(long code) {
    static const std::map<long, const char*> reasons = {
        {400, "Bad Request"},           {401, "Unauthorized"},       {402, "Payment Required"},
        {403, "Forbidden"},             {404, "Not Found"},          {405, "Method Not Allowed"},
        {406, "Not Acceptable"},        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},       {409, "Conflict"},           {410, "Gone"},
        {411, "Length Required"},       {412, "Precondition Failed"}, {413, "Payload Too Large"},
        {414, "URI Too Long"},          {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},    {421, "Misdirected Request"}, {422, "Unprocessable Entity"},
        {423, "Locked"},                {425, "Too Early"},          {426, "Upgrade Required"},
        {428, "Precondition Required"}, {429, "Too Many Requests"},  {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"},           {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"}, {507, "Insufficient Storage"}, {511, "Network Authentication Required"},
    };
    auto it = reasons.find(code);
    return it == reasons.end() ? nullptr : it->second;
}

// curl's text for the code, then its details without the elapsed time (which would make the
// same failure read differently each time) and with the system's reason where curl only
// repeats its own text: "Couldn't connect to server: Failed to connect to 127.0.0.1 port 9:
// Connection refused".
std::string TransportError(CURLcode result, const char* errorBuffer, int osErrno) {
    const std::string generic = curl_easy_strerror(result);
    std::string details = Trimmed(errorBuffer);
    // Cuts a part such as " after 12 ms": at + 7 is the first character past " after ", and only
    // digits followed by " ms" are removed, so other uses of the word stay.
    if (auto at = details.find(" after "); at != std::string::npos) {
        auto digitsEnd = details.find_first_not_of("0123456789", at + 7);
        if (digitsEnd != std::string::npos && digitsEnd > at + 7 && details.compare(digitsEnd, 3, " ms") == 0) {
            details.erase(at, digitsEnd + 3 - at);
        }
    }
    // Swaps the tail: "... port 9: Couldn't connect to server" loses curl's text but keeps the ":
    // ", then gets the system's "Connection refused".
    if (osErrno != 0 && details.ends_with(": " + generic)) {
        details.resize(details.size() - generic.size());
        details += std::strerror(osErrno);
    }
    return details.empty() ? generic : generic + ": " + details;
}

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating NUL of its string, so NUL has to be excluded by hand.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Empty when the header can be sent as it is; otherwise what is wrong with it.
std::string CheckHeader(const std::string& name, const std::string& value) {
    if (name.empty()) return "empty header name";
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return "header name \"" + name + "\" is not an HTTP token";
    // A line break would end the header early and turn the rest into a line of its own. curl takes
    // the line as a C string, so a NUL would cut it short.
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return "value of header \"" + name + "\" contains a line break or NUL";
    }
    return {};
}

// ---- reply callbacks ----------------------------------------------------------------------

// No real service needs more; a reply that keeps sending header lines is cut off here.
constexpr size_t kMaxHeaderBytes = 256 * 1024;

// curl calls this for each piece of the body. The size is checked before appending, so reply does
// not grow past maxReplyBytes, and the flag tells Complete why the transfer stopped.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<detail::Transfer*>(user);
    const size_t n = size * count;
    // The room left, written so that the subtraction cannot wrap: with a limit of 100 and 90
    // stored, 10 more bytes pass and 11 stop the transfer.
    if (n > t->maxReplyBytes - std::min(t->maxReplyBytes, t->reply.size())) {
        t->replyTooLarge = true;
        return 0;  // any count other than n makes curl stop with a write error
    }
    t->reply.append(data, n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<detail::Transfer*>(user);
    const size_t n = size * count;
    // Not reset at a new status line, so a chain of redirects shares one budget.
    t->headerBytes += n;
    if (t->headerBytes > kMaxHeaderBytes) {
        t->headersTooLarge = true;
        return 0;
    }
    std::string_view raw(data, n);
    while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);

    if (raw.starts_with("HTTP/")) {
        // A new response begins (after a redirect or a 100 Continue): only the last one counts.
        t->replyHeaders.clear();
        // Forgetting the name keeps a folded line from attaching to a header of the previous
        // response.
        t->lastHeaderName.clear();
        t->reason.clear();
        // "HTTP/1.1 404 Not Found" has spaces at 8 and 12, so the reason is what follows index 12;
        // without a second space it stays empty.
        auto codeStart = raw.find(' ');
        if (codeStart != std::string_view::npos) {
            auto reasonStart = raw.find(' ', codeStart + 1);
            if (reasonStart != std::string_view::npos) t->reason = Trimmed(raw.substr(reasonStart + 1));
        }
        return n;
    }
    if (raw.empty()) return n;
    if ((raw.front() == ' ' || raw.front() == '\t') && !t->lastHeaderName.empty()) {
        // An obsolete folded line continues the previous header.
        t->replyHeaders[t->lastHeaderName] += " " + Trimmed(raw);
        return n;
    }
    auto colon = raw.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name = Trimmed(raw.substr(0, colon));
    std::string value = Trimmed(raw.substr(colon + 1));
    // A repeated header is joined to the earlier value with a comma, as HTTP does for lists: "a"
    // then "b" is stored as "a, b".
    auto it = t->replyHeaders.find(name);
    if (it == t->replyHeaders.end()) {
        t->replyHeaders.emplace(name, std::move(value));
    } else {
        it->second += ", " + value;
    }
    t->lastHeaderName = std::move(name);
    return n;
}

// ---- address checks -----------------------------------------------------------------------

bool IsLoopbackHost(std::string host) {
    // Judges the text of the host and looks nothing up, so another name that resolves to this
    // machine counts as remote.
    host = LowerAscii(std::move(host));
    // IPv6 hosts in a URL have brackets, which inet_pton does not accept: "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    in_addr v4{};
    // Every IPv4 address whose first byte is 127 is loopback. ntohl puts that byte on top, so
    // shifting by 24 leaves it alone: 0x7F050001 gives 127.
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

struct AddressInfo {
    std::string error;  // empty when the address is usable
    bool loopback = false;
};

// Uses curl's own URL parser, so the host is read here the way the transfer reads it. When error
// is set the request must not start, and loopback is left false.
AddressInfo CheckAddress(const std::string& url) {
    AddressInfo info;
    detail::UrlHandle u(curl_url());
    if (!u) {
        info.error = "Could not start request: out of memory";
        return info;
    }
    // With flags of 0 curl does not fill in a scheme, so "host/path" without one is refused.
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0);
    if (rc != CURLUE_OK) {
        info.error = "Bad address \"" + url + "\": " + curl_url_strerror(rc);
        return info;
    }
    // curl_url_get hands over an allocated string, which has to be copied or used and then given
    // to curl_free.
    char* part = nullptr;
    std::string scheme;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        scheme = LowerAscii(part);
        curl_free(part);
    }
    if (scheme != "http" && scheme != "https") {
        info.error = "Bad address \"" + url + "\": only http and https are allowed";
        return info;
    }
    part = nullptr;
    if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK || part == nullptr || part[0] == '\0') {
        if (part) curl_free(part);
        info.error = "Bad address \"" + url + "\": no host";
        return info;
    }
    info.loopback = IsLoopbackHost(part);
    curl_free(part);
    return info;
}

bool IsPng(std::string_view b) { return b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8); }
bool IsJpeg(std::string_view b) {
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
           static_cast<unsigned char>(b[2]) == 0xFF;
}

// Decodes a PNG or JPEG reply; the other formats stb knows are refused to keep the decoder
// surface small. Empty error on success.
std::string DecodeImage(const std::string& body, int maxSide, Image& out) {
    if (!IsPng(body) && !IsJpeg(body)) return "Image could not be decoded: not a PNG or JPEG picture";
    if (body.size() > static_cast<size_t>(INT_MAX)) return "Image could not be decoded: too many bytes";
    const auto* data = reinterpret_cast<const stbi_uc*>(body.data());
    const int len = static_cast<int>(body.size());
    int w = 0, h = 0, comp = 0;
    // Reads only the picture's header, so the size limit applies before memory for the pixels is
    // allocated.
    if (!stbi_info_from_memory(data, len, &w, &h, &comp)) {
        return std::string("Image could not be decoded: ") + stbi_failure_reason();
    }
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
        return "Image too large: " + std::to_string(w) + "x" + std::to_string(h) + " pixels (at most " +
               std::to_string(maxSide) + " per side)";
    }
    // The 4 asks for RGBA whatever the file holds. comp still gets the file's own channel count,
    // so the copy below multiplies by 4 and not by comp: a 640x480 picture takes 1228800 bytes.
    stbi_uc* pixels = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    if (!pixels) return std::string("Image could not be decoded: ") + stbi_failure_reason();
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    stbi_image_free(pixels);
    return {};
}

}  // namespace

// ---- WebClient ----------------------------------------------------------------------------

struct WebClient::Impl {
    detail::MultiHandle multi;
    // The client keeps every running request alive until it is done, keyed by its easy handle.
    std::map<CURL*, std::shared_ptr<WebRequest>> active;
};

WebClient::WebClient() : WebClient(Options{}) {}

WebClient::WebClient(Options options) : m_options(std::move(options)), m_impl(std::make_unique<Impl>()) {
    GlobalInitOnce();
    m_impl->multi.reset(curl_multi_init());
    if (!m_impl->multi) throw std::runtime_error("curl_multi_init failed");
}

WebClient::~WebClient() {
    // Moved out first, so the loop does not walk a map that code called from Finish might change.
    // Each handle leaves the multi handle before Impl frees that, as curl requires.
    auto active = std::move(m_impl->active);
    m_impl->active.clear();
    for (auto& [easy, request] : active) {
        curl_multi_remove_handle(m_impl->multi.get(), easy);
        request->Finish("Request cancelled");
    }
}

WebClient& WebClient::Shared() {
    // Built on first use and destroyed at program exit, which cancels what is still running. The
    // class takes no lock, so calls must not overlap between threads.
    static WebClient client;
    return client;
}

std::shared_ptr<WebRequest> WebClient::Post(std::string_view url, std::string_view body, const Headers& headers) {
    return Start(WebRequest::Kind::Post, url, body, headers);
}

std::shared_ptr<WebRequest> WebClient::Get(std::string_view url, const Headers& headers) {
    return Start(WebRequest::Kind::Get, url, {}, headers);
}

std::shared_ptr<WebRequest> WebClient::DownloadImage(std::string_view url, const Headers& headers) {
    return Start(WebRequest::Kind::Image, url, {}, headers);
}

// Never returns null: a request that cannot start comes back already finished with its error and
// is not added to the active map. Even a good one may be done on return, since the Poll at the end
// can complete it.
std::shared_ptr<WebRequest> WebClient::Start(WebRequest::Kind kind, std::string_view url, std::string_view body,
                                             const Headers& headers) {
    std::shared_ptr<WebRequest> request(new WebRequest(kind, std::string(url)));

    AddressInfo address = CheckAddress(request->m_url);
    if (!address.error.empty()) {
        request->Finish(std::move(address.error));
        return request;
    }
    bool hasExpect = false;
    for (const auto& [name, value] : headers) {
        std::string problem = CheckHeader(name, value);
        if (!problem.empty()) {
            request->Finish("Bad request header: " + problem);
            return request;
        }
        if (LowerAscii(name) == "expect") hasExpect = true;
    }

    // On the heap because curl is given pointers into it. Until it is moved into the request, an
    // early return frees the easy handle and the header list with it.
    auto t = std::make_unique<detail::Transfer>();
    t->easy.reset(curl_easy_init());
    if (!t->easy) {
        request->Finish("Could not start request: out of memory");
        return request;
    }
    t->maxReplyBytes = m_options.maxReplyBytes;
    CURL* e = t->easy.get();

    CURLcode rc = CURLE_OK;
    // Skips further options after a failure, so one check before the start is enough.
    // curl_easy_setopt is variadic and reads an exact type, hence 1L and the casts to long and
    // curl_off_t.
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_URL, request->m_url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, static_cast<long>(m_options.maxRedirects));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeout.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.totalTimeout.count()));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caFile.empty()) set(CURLOPT_CAINFO, m_options.caFile.c_str());
    set(CURLOPT_ERRORBUFFER, t->errorBuffer);
    set(CURLOPT_WRITEFUNCTION, &OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(t.get()));
    set(CURLOPT_HEADERFUNCTION, &OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(t.get()));
    set(CURLOPT_ACCEPT_ENCODING, "");  // whatever this curl can decode
    set(CURLOPT_USERAGENT, m_options.userAgent.c_str());
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maxReplyBytes));
    if (address.loopback) set(CURLOPT_NOPROXY, "*");  // an environment proxy must not see local traffic

    if (kind == WebRequest::Kind::Post) {
        // curl does not copy CURLOPT_POSTFIELDS, and the caller's view may be gone before the body
        // is sent. The explicit size lets the body hold NUL bytes.
        t->body.assign(body);
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDS, t->body.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }

    // curl_slist_append copies the line and returns the list's head, which is new only for the
    // first line; resetting to it later would free the list in use.
    auto append = [&](const std::string& line) {
        curl_slist* head = curl_slist_append(t->headers.get(), line.c_str());
        if (!head) {
            rc = CURLE_OUT_OF_MEMORY;  // the list so far stays intact and owned
        } else if (!t->headers) {
            t->headers.reset(head);
        }
    };
    for (const auto& [name, value] : headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    // Without this curl waits for a "100 Continue" before sending larger bodies.
    if (kind == WebRequest::Kind::Post && !hasExpect) append("Expect:");
    if (t->headers) set(CURLOPT_HTTPHEADER, t->headers.get());

    if (rc != CURLE_OK) {
        request->Finish(std::string("Could not set up request: ") + curl_easy_strerror(rc));
        return request;
    }
    CURLMcode mc = curl_multi_add_handle(m_impl->multi.get(), e);
    if (mc != CURLM_OK) {
        request->Finish(std::string("Could not start request: ") + curl_multi_strerror(mc));
        return request;
    }
    // Moves the owner and not the struct, so the addresses curl holds stay valid. This and the map
    // entry must be in place before Poll, since Complete finds the request through the map and
    // reads its m_transfer.
    request->m_transfer = std::move(t);
    request->m_owner = this;
    m_impl->active.emplace(e, request);
    // Get the transfer going now (name lookup, connect) rather than at the next frame.
    Poll();
    return request;
}

void WebClient::Poll() {
    if (m_impl->active.empty()) return;
    int running = 0;
    CURLMcode mc = curl_multi_perform(m_impl->multi.get(), &running);
    if (mc != CURLM_OK) {
        // The multi handle itself is broken: nothing under way can complete any more.
        std::string why = std::string("Web transfer failed: ") + curl_multi_strerror(mc);
        auto active = std::move(m_impl->active);
        m_impl->active.clear();
        for (auto& [easy, request] : active) {
            curl_multi_remove_handle(m_impl->multi.get(), easy);
            request->Finish(why);
        }
        return;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_impl->multi.get(), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode result = msg->data.result;  // msg dies with the handle's removal: copy first
        Complete(easy, static_cast<int>(result));
    }
}

// Finish comes last, once the code, headers, body and image are in place, so whoever it informs
// finds the request filled in. An easy handle not in the map is ignored.
void WebClient::Complete(void* easyHandle, int resultCode) {
    CURL* easy = static_cast<CURL*>(easyHandle);
    auto it = m_impl->active.find(easy);
    if (it == m_impl->active.end()) return;
    // This reference keeps the request, and with it the Transfer and its easy handle, alive once
    // the map entry is gone.
    std::shared_ptr<WebRequest> request = std::move(it->second);
    m_impl->active.erase(it);
    curl_multi_remove_handle(m_impl->multi.get(), easy);

    detail::Transfer& t = *request->m_transfer;
    const auto result = static_cast<CURLcode>(resultCode);
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);

    std::string error;
    // The flags come first because a callback that stops the transfer also makes result a write
    // error, which would hide the real cause. The HTTP status is judged only when the transfer
    // itself worked.
    if (t.headersTooLarge) {
        error = "Reply headers too large: more than " + std::to_string(kMaxHeaderBytes) + " bytes";
    } else if (t.replyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = "Reply too large: more than " + std::to_string(t.maxReplyBytes) + " bytes";
    } else if (result != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        error = TransportError(result, t.errorBuffer, static_cast<int>(osErrno));
    } else if (code >= 400) {
        error = "HTTP " + std::to_string(code);
        const char* reason = StandardReason(code);
        if (reason) {
            error += std::string(" ") + reason;
        } else if (!t.reason.empty()) {
            std::string clean;
            // The phrase is server text going into a message, so it is cut to 100 bytes and
            // control characters become spaces.
            for (char c : t.reason.substr(0, 100)) clean += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
            error += " " + clean;
        }
    }

    request->m_responseCode = code;
    request->m_responseHeaders = std::move(t.replyHeaders);
    // A body cut short by a transport failure would only mislead; an HTTP error body is the
    // service's explanation and stays readable.
    if (result == CURLE_OK && !t.replyTooLarge) request->m_body = std::move(t.reply);

    // A picture that fails to decode turns a good reply into an error, while m_body keeps the
    // bytes received.
    if (error.empty() && request->m_kind == WebRequest::Kind::Image) {
        Image image;
        error = DecodeImage(request->m_body, m_options.maxImageSide, image);
        if (error.empty()) request->m_image = std::move(image);
    }
    request->Finish(std::move(error));
}

// Without a Transfer curl knows nothing of the request, so Finish is enough. Otherwise it first
// leaves the map and the multi handle, so Poll cannot complete it later.
void WebClient::Cancel(WebRequest& request, const char* why) {
    if (!request.m_transfer) {
        request.Finish(why);
        return;
    }
    CURL* easy = request.m_transfer->easy.get();
    std::shared_ptr<WebRequest> keep;  // the request may be held by nobody but us
    auto it = m_impl->active.find(easy);
    if (it != m_impl->active.end()) {
        keep = std::move(it->second);
        m_impl->active.erase(it);
    }
    curl_multi_remove_handle(m_impl->multi.get(), easy);
    request.Finish(why);
}

void WebClient::WaitOnce(std::chrono::milliseconds limit) {
    // Waits in slices of at most a second: with 2500 ms left it waits up to 1000 and the caller
    // loops. A negative limit becomes 0.
    int ms = static_cast<int>(std::clamp<long long>(limit.count(), 0, 1000));
    curl_multi_poll(m_impl->multi.get(), nullptr, 0, ms, nullptr);
    Poll();
}

bool WebClient::WaitAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls once before looking at the clock, so even a timeout of 0 collects what has already
    // finished.
    Poll();
    while (!m_impl->active.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than a millisecond left counts as time up. The
        // requests stay active and can be waited for again.
        if (left.count() <= 0) return false;
        WaitOnce(left);
    }
    return true;
}

// Drives the client's other transfers too while it waits, since Poll serves them all. True means
// the request is done, not that it succeeded.
bool WebClient::Wait(const WebRequest& request, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Poll();
    while (!request.isDone()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        WaitOnce(left);
    }
    return true;
}

std::size_t WebClient::ActiveCount() const { return m_impl->active.size(); }

}  // namespace net
