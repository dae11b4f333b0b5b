// The HTTP front under awkward clients: idle and slow connections hold no worker, a half-closed
// client still gets its reply, a full queue answers 503 at once, SIGTERM finishes what is in
// flight, and the request log holds the path and time but no query or secret.

#include "ServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>

namespace standin_test {
namespace {

// A raw loopback connection, for clients that no HTTP library would be.
class Socket {
public:
    explicit Socket(int port) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() { close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Connected() const { return m_connected; }
    void Send(const std::string& text) { ASSERT_EQ(send(m_fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size())); }
    void CloseWrite() { shutdown(m_fd, SHUT_WR); }
    // Everything until the server closes, or what came within `seconds`.
    std::string ReadAll(int seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!Closed() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) Pump();
        }
        return m_received;
    }
    // Takes what has arrived; true once the server has closed (the reply is complete).
    bool Closed() {
        pollfd p{m_fd, POLLIN, 0};
        while (!m_eof && poll(&p, 1, 0) > 0) Pump();
        return m_eof;
    }

private:
    void Pump() {
        char buffer[4096];
        ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            m_eof = true;
        } else {
            m_received.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int m_fd = -1;
    bool m_connected = false;
    bool m_eof = false;
    std::string m_received;
};

std::string Post(const std::string& path, const std::string& body, bool keepAlive = false) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + (keepAlive ? "" : "Connection: close\r\n") + "\r\n" + body;
}

const std::string kSlowLogin =
    Post("/api/user_data/login", R"({"app_id":"a1a1a1a1a1a1a1a1a1a1a1a1","login":"nobody@example.com","password":"x"})");

TEST(StandinFront, IdleSlowAndHalfClosedClientsHoldNoWorker) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    StandinProcess process(FreshDatabase(dir, "f"), {"--threads", "1"});
    // Idle connections and one that sends half a request, with a single worker.
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < 50; ++i) idle.push_back(std::make_unique<Socket>(process.Port()));
    idle.back()->Send("POST /v1 HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"app");
    for (const auto& s : idle) ASSERT_TRUE(s->Connected());

    Socket halfClosed(process.Port());
    halfClosed.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    halfClosed.CloseWrite();
    std::string reply = halfClosed.ReadAll();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_NE(reply.find(R"({"status":"ok"})"), std::string::npos) << reply;

    httplib::Client client("127.0.0.1", process.Port());
    client.set_read_timeout(20, 0);
    auto root = client.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
}

TEST(StandinFront, AFullQueueAnswers503AtOnceAndSigtermFinishesRequestsInFlight) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    // One worker, one queued request, and logins that take a while (the unknown e-mail still
    // costs the full password hash).
    StandinProcess process(FreshDatabase(dir, "q"), {"--threads", "1", "--queue", "1", "--pbkdf2-iterations", "1500000", "--stop-timeout", "120"});
    std::vector<std::unique_ptr<Socket>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<Socket>(process.Port()));
        clients.back()->Send(kSlowLogin);
        // The first is with the worker (for half a second or more) before the others come.
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Two are refused at once; then all four have been read, and SIGTERM must not lose the two
    // with the worker and in the queue.
    for (int i = 0; i < 600; ++i) {
        int closed = 0;
        for (auto& c : clients) closed += c->Closed() ? 1 : 0;
        if (closed >= 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto stopped = std::async(std::launch::async, [&] { return process.Stop(SIGTERM); });
    int ok = 0, busy = 0;
    for (auto& c : clients) {
        std::string reply = c->ReadAll(60);
        if (reply.rfind("HTTP/1.1 200", 0) == 0) {
            ++ok;
            EXPECT_NE(reply.find("Invalid email or password."), std::string::npos) << reply;
        } else if (reply.rfind("HTTP/1.1 503", 0) == 0) {
            ++busy;
            EXPECT_NE(reply.find("Retry-After: 1"), std::string::npos) << reply;
            EXPECT_NE(reply.find(R"({"error":)"), std::string::npos) << reply;
        } else {
            ADD_FAILURE() << "unexpected reply: " << reply;
        }
    }
    EXPECT_EQ(ok, 2);  // the one with the worker and the one queued
    EXPECT_EQ(busy, 2);
    EXPECT_EQ(stopped.get(), 0);
}

TEST(StandinFront, TheRequestLogHasPathStatusAndTimeButNoQueryOrSecret) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    std::string log = dir.File("requests.log");
    {
        StandinProcess process(FreshDatabase(dir, "l"), {"--log-requests"}, log);
        httplib::Client client("127.0.0.1", process.Port());
        client.Get("/api/user_data/autologin?callback=cb&app_id=a1a1a1a1a1a1a1a1a1a1a1a1&sessionCookie=CookieSecret77");
        client.Post("/api/user_data/login",
                    R"({"app_id":"a1a1a1a1a1a1a1a1a1a1a1a1","login":"who@example.com","password":"PasswordSecret77"})",
                    "application/json");
    }
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    const std::string lines = text.str();
    EXPECT_NE(lines.find("GET /api/user_data/autologin 200 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("POST /api/user_data/login 200 "), std::string::npos) << lines;
    EXPECT_NE(lines.find("ms\n"), std::string::npos) << lines;
    for (const char* secret : {"?", "CookieSecret77", "PasswordSecret77", "who@example.com"}) {
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret << " in: " << lines;
    }
}

}  // namespace
}  // namespace standin_test
