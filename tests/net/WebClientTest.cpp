// The web client against a real HTTP server on loopback.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <strings.h>
#include <stb/stb_image_write.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "net/LoopbackServer.h"
#include "platform/net/WebClient.h"

using namespace std::chrono_literals;
using net::WebClient;
using net::WebRequest;

namespace {

// A loopback port that nothing listens on (bound once, then released).
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port; getsockname below then reads which one it chose.
    addr.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The socket never listened, so once it is closed a connection to this port is refused.
    close(fd);
    return ntohs(addr.sin_port);
}

// Takes w * h * 4 bytes, rows top to bottom. stb hands over the encoded data through the callback,
// possibly in several pieces, so each piece is appended to out, which travels as the context
// pointer.
std::string EncodePng(int w, int h, const std::vector<unsigned char>& rgba) {
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// Takes three bytes per pixel and encodes at quality 95. JPEG is lossy, so decoded pixels can only
// be compared with a tolerance.
std::string EncodeJpeg(int w, int h, const std::vector<unsigned char>& rgb) {
    std::string out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 3, rgb.data(), 95);
    return out;
}

// Sets an environment variable for the scope, then restores what was there.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive this object; string literals
    // do.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // Copied into a string, because setenv may invalidate what getenv returned.
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    // Empty means the variable was not set, which differs from being set to an empty text: the
    // first is unset again, the second restored.
    std::optional<std::string> m_old;
};

// Each test gets a new server and client, so the request count starts at 0. Members are destroyed
// in reverse order: the client ends its transfers before the server shuts down.
class WebClientTest : public ::testing::Test {
protected:
    nettest::LoopbackServer server;
    WebClient client;
};

}  // namespace

TEST_F(WebClientTest, PostDeliversBodyAndHeadersAndReadsTheReply) {
    // The é takes two bytes in UTF-8, so the size check below counts bytes and not characters.
    const std::string body = "{\"login\":\"r\xc3\xa9mi\",\"n\":1}";
    auto request = client.Post(server.Url("/echo"), body,
                               {{"Content-Type", "application/json"}, {"X-Api-Key", "k1"}});
    ASSERT_TRUE(client.Wait(*request, 5s));

    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->text(), body);
    EXPECT_EQ(request->bytes().size(), body.size());
    // Asked for in lower case although the server sends X-Reply: the lookup ignores case.
    EXPECT_EQ(request->responseHeader("x-reply"), "posted");
    EXPECT_EQ(request->url(), server.Url("/echo"));

    nettest::ReceivedRequest got = server.Last();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body, body);
    // Searches ignoring case and returns the first match. The marker text keeps a header that is
    // absent apart from one with an empty value.
    auto header = [&](const std::string& name) -> std::string {
        for (const auto& [k, v] : got.headers) {
            if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
        }
        return "<absent>";
    };
    EXPECT_EQ(header("Content-Type"), "application/json");
    EXPECT_EQ(header("X-Api-Key"), "k1");
    EXPECT_EQ(header("Expect"), "<absent>");

    // A body far over curl's "100 Continue" threshold goes out whole and without a stall.
    const std::string large(300 * 1024, 'z');
    auto big = client.Post(server.Url("/echo"), large, {{"Content-Type", "text/plain"}});
    ASSERT_TRUE(client.Wait(*big, 5s));
    EXPECT_EQ(big->error(), "");
    EXPECT_EQ(server.Last().body.size(), large.size());
}

TEST_F(WebClientTest, GetReadsTextStatusAndHeaders) {
    auto request = client.Get(server.Url("/hello"), {{"Accept", "text/plain"}});
    // Get returns before the reply is there; the request counts as active until WaitAll has seen
    // it through.
    EXPECT_FALSE(request->isDone());
    EXPECT_EQ(client.ActiveCount(), 1u);
    ASSERT_TRUE(client.WaitAll(5s));

    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->text(), "hello");
    EXPECT_EQ(request->responseHeader("Content-Type"), "text/plain");
    // The server sends two X-Reply lines; they read as one value, joined in the order they came.
    EXPECT_EQ(request->responseHeader("X-REPLY"), "first, second");
    // A header that never came is nullopt, not an empty string.
    EXPECT_EQ(request->responseHeader("X-Not-There"), std::nullopt);
    EXPECT_EQ(server.Last().method, "GET");
    EXPECT_EQ(client.ActiveCount(), 0u);
}

TEST_F(WebClientTest, FollowsRedirectsOnlyToHttpAddresses) {
    // Both requests are under way together on one client, so the refused redirect must not disturb
    // the other.
    auto followed = client.Get(server.Url("/redirect"));
    auto refused = client.Get(server.Url("/redirect-file"));
    ASSERT_TRUE(client.WaitAll(5s));

    EXPECT_EQ(followed->error(), "");
    EXPECT_EQ(followed->text(), "hello");
    // The code is that of the last reply, not of the redirect before it.
    EXPECT_EQ(followed->responseCode(), 200);

    EXPECT_NE(refused->error(), "");
    // A passwd file normally has a line starting with root:, so this shows that no local file was
    // read into the reply.
    EXPECT_EQ(refused->text().find("root:"), std::string::npos);
}

TEST_F(WebClientTest, ReportsTransportHttpAndRequestFailures) {
    const int closed = ClosedPort();
    struct Case {
        std::string url;
        net::Headers headers;
        std::string errorStart;  // the error must begin with this
        // Stays 0 when no HTTP reply was received, as with a refused connection or an address
        // rejected beforehand.
        long code;
        std::string body;  // readable body of an HTTP error
    };
    // HTTP errors keep their status and body, while the other failures have neither. The addresses
    // cover a wrong scheme, no scheme and no host. The line break inside the X-Evil value would
    // start a second header if it were sent.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(closed) + "/x", {}, "Couldn't connect to server: ", 0, ""},
        {server.Url("/missing"), {}, "HTTP 404 Not Found", 404, "{\"error\":\"no such thing\"}"},
        {server.Url("/broken"), {}, "HTTP 500 Internal Server Error", 500, "oops"},
        {server.Url("/teapot"), {}, "HTTP 418 I'm a teapot", 418, "short and stout"},
        {"ftp://127.0.0.1/file", {}, "Bad address \"ftp://127.0.0.1/file\": only http and https", 0, ""},
        {"/hello", {}, "Bad address \"/hello\"", 0, ""},
        {"http://:80/x", {}, "Bad address", 0, ""},
        {server.Url("/hello"), {{"X-Evil", "a\r\nX-Injected: 1"}}, "Bad request header: value of header \"X-Evil\"", 0, ""},
        {server.Url("/hello"), {{"Bad Name", "v"}}, "Bad request header: header name \"Bad Name\"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = client.Get(c.url, c.headers);
        ASSERT_TRUE(client.Wait(*request, 5s));
        EXPECT_TRUE(request->failed());
        EXPECT_EQ(request->error().substr(0, c.errorStart.size()), c.errorStart) << request->error();
        EXPECT_EQ(request->responseCode(), c.code);
        EXPECT_EQ(request->text(), c.body);
    }
    // The refused connection names where it tried to go and why, the same way each time.
    auto refused = client.Get("http://127.0.0.1:" + std::to_string(closed) + "/");
    ASSERT_TRUE(client.Wait(*refused, 5s));
    EXPECT_EQ(refused->error(), "Couldn't connect to server: Failed to connect to 127.0.0.1 port " +
                                    std::to_string(closed) + ": Connection refused");
    // Nothing with a bad header reached the server.
    EXPECT_EQ(server.Last().count, 0);
}

TEST_F(WebClientTest, TimesOutASlowReply) {
    WebClient::Options options;
    // Far below the 3 seconds /slow takes, and below the 5 seconds given to Wait, so it is the
    // request's own limit that ends it.
    options.totalTimeout = 200ms;
    WebClient impatient(options);
    const auto start = std::chrono::steady_clock::now();
    auto request = impatient.Get(server.Url("/slow"));
    ASSERT_TRUE(impatient.Wait(*request, 5s));
    EXPECT_EQ(request->error().rfind("Timeout was reached: ", 0), 0u) << request->error();
    EXPECT_EQ(request->text(), "");
    // Under the 3 seconds of /slow, so the client gave up and did not sit through the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(WebClientTest, RefusesRepliesOverTheSizeLimit) {
    WebClient::Options options;
    options.maxReplyBytes = 1000;
    WebClient small(options);
    // One reply announces its 65536 bytes and the other shows them only as they arrive; both must
    // end in the same error with no partial text.
    for (const char* path : {"/big", "/big-chunked"}) {
        SCOPED_TRACE(path);
        auto request = small.Get(server.Url(path));
        ASSERT_TRUE(small.Wait(*request, 5s));
        EXPECT_EQ(request->error(), "Reply too large: more than 1000 bytes");
        EXPECT_EQ(request->text(), "");
    }
    // Uses the fixture's client with default options, because the limit on headers is separate
    // from maxReplyBytes. The filler values total 300000 bytes, above 262144.
    auto headers = client.Get(server.Url("/many-headers"));
    ASSERT_TRUE(client.Wait(*headers, 5s));
    EXPECT_EQ(headers->error(), "Reply headers too large: more than 262144 bytes");

    // The client that refused two replies still works, and 5 bytes fit within 1000.
    auto fits = small.Get(server.Url("/hello"));
    ASSERT_TRUE(small.Wait(*fits, 5s));
    EXPECT_EQ(fits->error(), "");
    EXPECT_EQ(fits->text(), "hello");
}

TEST_F(WebClientTest, DownloadImageDecodesPngAndJpegToRgba) {
    // 3x2 pixels, every one different, alpha included; rows top to bottom.
    const std::vector<unsigned char> rgba = {
        255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255, 255,
        10,  20,  30,  40,  200, 100, 50,  0,   1,   2,   3,   128,
    };
    server.SetImage(EncodePng(3, 2, rgba), "image/png");
    auto png = client.DownloadImage(server.Url("/image"));
    ASSERT_TRUE(client.Wait(*png, 5s));
    ASSERT_EQ(png->error(), "");
    ASSERT_NE(png->image(), nullptr);
    EXPECT_EQ(png->image()->width, 3);
    EXPECT_EQ(png->image()->height, 2);
    // PNG is lossless, so the bytes must match exactly. The pixel with alpha 0 must keep its
    // colour 200, 100, 50, which multiplying by alpha would wipe out.
    EXPECT_EQ(png->image()->rgba, rgba);

    // Only 16 * 8 * 3 = 384 zero bytes; the colour is written into the copy by the loop below.
    const std::vector<unsigned char> orange(16 * 8 * 3, 0);
    std::vector<unsigned char> rgb = orange;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 240, rgb[i + 1] = 120, rgb[i + 2] = 16;
    }
    server.SetImage(EncodeJpeg(16, 8, rgb), "image/jpeg");
    auto jpeg = client.DownloadImage(server.Url("/image"));
    ASSERT_TRUE(client.Wait(*jpeg, 5s));
    ASSERT_EQ(jpeg->error(), "");
    ASSERT_NE(jpeg->image(), nullptr);
    EXPECT_EQ(jpeg->image()->width, 16);
    EXPECT_EQ(jpeg->image()->height, 8);
    const auto& px = jpeg->image()->rgba;
    // The JPEG has three channels but the image is delivered with four: 16 * 8 * 4 = 512 bytes,
    // with alpha filled in as 255.
    ASSERT_EQ(px.size(), 16u * 8u * 4u);
    EXPECT_NEAR(px[0], 240, 8);
    EXPECT_NEAR(px[1], 120, 8);
    EXPECT_NEAR(px[2], 16, 8);
    EXPECT_EQ(px[3], 255);

    // Not a picture, a truncated picture, and a plain GET of a picture (no decoding).
    const std::string pngBytes = EncodePng(3, 2, rgba);
    struct Bad {
        std::string bytes;
        std::string errorStart;
    };
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, so 30 bytes pass for a PNG
    // but end inside that chunk. Only the start of that error is checked, since the decoder's
    // reason follows it.
    for (const Bad& bad : {Bad{"hello, not a picture", "Image could not be decoded: not a PNG or JPEG"},
                           Bad{pngBytes.substr(0, 30), "Image could not be decoded: "}}) {
        SCOPED_TRACE(bad.errorStart);
        server.SetImage(bad.bytes, "image/png");
        auto request = client.DownloadImage(server.Url("/image"));
        ASSERT_TRUE(client.Wait(*request, 5s));
        EXPECT_EQ(request->error().rfind(bad.errorStart, 0), 0u) << request->error();
        EXPECT_EQ(request->image(), nullptr);
        // A failed decode still leaves the received bytes readable.
        EXPECT_EQ(request->text(), bad.bytes);
    }
    server.SetImage(pngBytes, "image/png");
    auto plain = client.Get(server.Url("/image"));
    ASSERT_TRUE(client.Wait(*plain, 5s));
    EXPECT_EQ(plain->image(), nullptr);
    EXPECT_EQ(plain->text(), pngBytes);

    auto missing = client.DownloadImage(server.Url("/missing"));
    ASSERT_TRUE(client.Wait(*missing, 5s));
    // The HTTP status is reported first: the JSON body is no picture either, but the error does
    // not speak of decoding.
    EXPECT_EQ(missing->error(), "HTTP 404 Not Found");
    EXPECT_EQ(missing->image(), nullptr);
}

TEST_F(WebClientTest, CancelledAndOrphanedRequestsAreSafe) {
    auto slow = client.Get(server.Url("/slow"));
    // Lets the transfer get going, so that Cancel acts on a request under way.
    client.Poll();
    slow->Cancel();
    // Cancel finishes the request at once; no further Poll is needed for the state or the count to
    // change.
    EXPECT_TRUE(slow->isDone());
    EXPECT_EQ(slow->error(), "Request cancelled");
    EXPECT_EQ(client.ActiveCount(), 0u);
    slow->Cancel();  // no effect on a finished request
    EXPECT_EQ(slow->error(), "Request cancelled");

    // A dropped handle does not stop the transfer: a fire-and-forget post still arrives.
    const int before = server.Last().count;
    // The returned handle is dropped at once, so the client itself must keep the request alive.
    // With no handle to pass to Wait, the test uses WaitAll.
    client.Post(server.Url("/echo"), "{\"event\":\"play\"}", {{"Content-Type", "application/json"}});
    EXPECT_EQ(client.ActiveCount(), 1u);
    ASSERT_TRUE(client.WaitAll(5s));
    EXPECT_EQ(server.Last().count, before + 1);
    EXPECT_EQ(server.Last().body, "{\"event\":\"play\"}");

    // A request that outlives its client reads as cancelled.
    std::shared_ptr<WebRequest> orphan;
    {
        WebClient shortLived;
        orphan = shortLived.Get(server.Url("/slow"));
        // Starts the transfer, so the client is destroyed at the closing brace with work still
        // open.
        shortLived.Poll();
    }
    EXPECT_TRUE(orphan->isDone());
    EXPECT_EQ(orphan->error(), "Request cancelled");
    // There is no client behind the request any more, so this call must get by without one.
    orphan->Cancel();
}

TEST_F(WebClientTest, LoopbackBypassesAnEnvironmentProxy) {
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
    // curl takes http_proxy for http addresses and falls back to ALL_PROXY, so both point at a
    // port that refuses connections. If either were used, the request would fail instead of
    // reading hello.
    ScopedEnv http("http_proxy", deadProxy.c_str());
    ScopedEnv all("ALL_PROXY", deadProxy.c_str());
    auto request = client.Get(server.Url("/hello"));
    ASSERT_TRUE(client.Wait(*request, 5s));
    EXPECT_EQ(request->error(), "");
    EXPECT_EQ(request->text(), "hello");
}

TEST(WebClientShared, IsOneClientForTheProcess) {
    EXPECT_EQ(&WebClient::Shared(), &WebClient::Shared());
    WebClient::Shared().Poll();  // nothing under way: returns at once
    // Holds as long as no earlier test leaves a request open on the shared client; the tests above
    // use their own.
    EXPECT_EQ(WebClient::Shared().ActiveCount(), 0u);
}
