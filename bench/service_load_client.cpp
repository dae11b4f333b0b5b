// The load generator of bench/service-load: many kept-alive connections to one kovra-standin
// address (loopback only), each sending a mix of signed score saves, leaderboard reads and portal
// user-data calls at a steady pace for a bounded time. Reports throughput, latency percentiles
// and errors, then checks every acknowledged write in the database.
//
// service-load-client --address 127.0.0.1:PORT --db TARGET [--connections N] [--seconds S]
//                     [--interval-ms MS] [--app APPID]

#include "AppSessions.h"
#include "Database.h"

#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

namespace {

struct Settings {
    std::string host = "127.0.0.1";
    unsigned short port = 0;
    std::string db;
    int connections = 1000;
    double seconds = 20;
    int intervalMs = 1000;
    std::string app = "e5e5e5e5e5e5e5e5e5e5e5e5";
};

// kKinds is the number of kinds: it sizes the arrays in Stats and ends the report's loop. A new
// kind goes before it, with its name at the same position in kKindNames.
enum Kind { kSave, kList, kPortal, kKinds };
const char* kKindNames[] = {"score save", "board read", "portal call"};

// Filled by the connections' handlers without a lock, because a single thread runs the io_context;
// main reads it after io.run() has returned.
struct Stats {
    std::vector<double> latencyMs[kKinds];
    int errors[kKinds] = {};
    // Keyed by the text of the failure. A reply with status 200 whose body fails the checks in
    // OnReply is counted here as "HTTP 200".
    std::map<std::string, int> errorKinds;
    std::map<int, int> errorsBySecond;  // second of the run → errors
    std::vector<double> firstReplyMs;  // per connection, from the start of its connect
    int connectFailures = 0;
    // Acknowledged writes.
    std::vector<std::string> savedPlayers;
    std::map<std::string, int> lastStoredValue;  // user-data key → highest acknowledged value
};

// Connections keep a reference to this, so it has to outlive the io_context whose handlers own
// them; main declares it before the io_context, so it is destroyed after it.
struct Shared {
    Settings settings;
    std::string token;
    std::vector<std::string> sessions;  // portal session keys of the load's users
    Stats stats;
    Clock::time_point start;
    Clock::time_point stopAt;
    int Second(Clock::time_point t) const { return static_cast<int>(std::chrono::duration<double>(t - start).count()); }
};

bool IsLoopback(const std::string& host) {
    beast::error_code ec;
    auto address = net::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

// One blocking request, for the set-up before the load.
Json Request(const Settings& s, const std::string& target, const std::string& body, const std::string& type) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(net::ip::make_address(s.host), s.port));
    http::request<http::string_body> req{http::verb::post, target, 11};
    req.set(http::field::host, s.host);
    req.set(http::field::content_type, type);
    req.body() = body;
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return Json::parse(res.body(), nullptr, false);
}

// Takes the record by value, since it adds three fields to it. The caller signs the returned text
// and has to send exactly those bytes, or the hash no longer fits.
std::string Envelope(Json record, const std::string& app, const char* section, const char* action) {
    record["appid"] = app;
    record["section"] = section;
    record["action"] = action;
    return record.dump();
}

// One client. Start connects, then Send, Read, OnReply and Next follow one another in a loop until
// stopAt; an error goes through Fail to Reconnect, which joins the loop again at Next. One
// operation is outstanding at a time, so the request, response and buffer can be members that are
// used again. Each pending handler holds a shared_ptr to the object, which is therefore destroyed
// once no handler is left.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The seed depends on the index alone, so a connection's random engine starts alike in each
    // run while the connections differ from one another. Index 0 gives seed 0, which the standard
    // engine replaces with 1.
    Connection(net::io_context& io, Shared& shared, int index)
        : m_shared(shared), m_stream(io), m_timer(io), m_index(index), m_random(static_cast<unsigned>(index) * 7919u) {}

    void Start() {
        m_started = Clock::now();
        m_stream.expires_after(std::chrono::seconds(30));
        m_stream.async_connect(tcp::endpoint(net::ip::make_address(m_shared.settings.host), m_shared.settings.port),
                               [self = shared_from_this()](beast::error_code ec) {
                                   if (ec) {
                                       ++self->m_shared.stats.connectFailures;
                                       return;
                                   }
                                   self->Send();
                               });
    }

private:
    void Send() {
        const Settings& s = m_shared.settings;
        // Rolls 0 to 3 are saves, 4 to 6 board reads and 7 to 9 portal calls: a mix of 40, 30 and
        // 30 percent.
        int roll = static_cast<int>(m_random() % 10);
        m_kind = roll < 4 ? kSave : roll < 7 ? kList : kPortal;
        m_request = {};
        m_request.version(11);
        m_request.method(http::verb::post);
        m_request.set(http::field::host, s.host);
        // Counts requests, failed ones too, so a number is not used twice on a connection. It
        // makes the player names unique within the run (load-7-3 is the third request of
        // connection 7) and serves as the rising user-data value.
        ++m_sequence;
        if (m_kind == kSave) {
            m_player = "load-" + std::to_string(m_index) + "-" + std::to_string(m_sequence);
            std::string body = Envelope({{"playerid", m_player}, {"playername", "Rider " + std::to_string(m_index)},
                                         {"points", static_cast<int>(m_random() % 100000)}, {"table", "load"},
                                         {"allowduplicates", false}, {"highest", true}},
                                        s.app, "leaderboards", "save");
            m_request.target("/v1?hash=" + standin::AppSessions::Sign(body, m_shared.token));
            m_request.set(http::field::content_type, "text/plain");
            m_request.body() = body;
        } else if (m_kind == kList) {
            std::string body = Envelope({{"table", "load"}, {"page", 1 + static_cast<int>(m_random() % 5)},
                                         {"perpage", 10}, {"highest", true}, {"allowduplicates", false},
                                         {"mode", "alltime"}},
                                        s.app, "leaderboards", "list");
            m_request.target("/v1?hash=" + standin::AppSessions::Sign(body, m_shared.token));
            m_request.set(http::field::content_type, "text/plain");
            m_request.body() = body;
        } else {
            // Connections share the 20 sessions in turn: 3, 23 and 43 use the same one. The key
            // holds the connection's index, so they still write to different keys.
            const std::string& session = m_shared.sessions[static_cast<std::size_t>(m_index) % m_shared.sessions.size()];
            m_key = "c" + std::to_string(m_index);
            // Odd requests submit and even ones retrieve. The sequence number is the value, so a
            // later submit on this key has a higher one, which is what the comparison in
            // CheckWrites relies on.
            bool submit = m_sequence % 2 == 1;
            Json body = {{"session", session}, {"key", m_key}};
            if (submit) body["value"] = std::to_string(m_sequence);
            m_submit = submit;
            m_request.target(submit ? "/api/user_data/submit" : "/api/user_data/retrieve");
            m_request.set(http::field::content_type, "application/json");
            m_request.body() = body.dump();
        }
        m_request.keep_alive(true);
        m_request.prepare_payload();
        // Taken after the body is built and signed, so that the client's own work is not part of
        // the latency.
        m_sent = Clock::now();
        // One deadline for the write and the reply together, as Read sets no new one.
        m_stream.expires_after(std::chrono::seconds(30));
        http::async_write(m_stream, m_request, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail("write: " + ec.message());
            self->Read();
        });
    }

    void Read() {
        // Starts from an empty message so that nothing of the previous reply remains. m_buffer is
        // kept, since it may already hold bytes read past that reply.
        m_response = {};
        http::async_read(m_stream, m_buffer, m_response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail("read: " + ec.message());
            self->OnReply();
        });
    }

    void OnReply() {
        auto now = Clock::now();
        Stats& stats = m_shared.stats;
        // The first requests of all connections come at once: they are the first-reply figure; the
        // latency figures are of the paced requests after them.
        if (m_first) {
            stats.firstReplyMs.push_back(std::chrono::duration<double, std::milli>(now - m_started).count());
        } else {
            stats.latencyMs[m_kind].push_back(std::chrono::duration<double, std::milli>(now - m_sent).count());
        }
        m_first = false;
        // Parsing does not throw here: a body that is not JSON gives a value that is no object and
        // so counts as an error. Its latency has been recorded above all the same.
        Json reply = Json::parse(m_response.body(), nullptr, false);
        bool ok = m_response.result_int() == 200 && reply.is_object();
        if (ok && m_kind != kPortal) ok = reply.value("success", false);
        if (ok && m_kind == kPortal && m_submit) ok = reply.value("status", "") == "ok";
        // A retrieve can come before a submit on its key has succeeded, so an answer with an error
        // in it is accepted as well.
        if (ok && m_kind == kPortal && !m_submit) ok = reply.contains("key") || reply.contains("error");
        if (!ok) {
            ++stats.errors[m_kind];
            ++stats.errorsBySecond[m_shared.Second(now)];
            ++stats.errorKinds["HTTP " + std::to_string(m_response.result_int())];
        } else if (m_kind == kSave) {
            stats.savedPlayers.push_back(m_player);
        } else if (m_kind == kPortal && m_submit) {
            int& last = stats.lastStoredValue[m_key];
            last = std::max(last, m_sequence);
        }
        if (!m_response.keep_alive()) return Reconnect();
        Next();
    }

    void Next() {
        if (Clock::now() >= m_shared.stopAt) return Close();
        // The wait starts after the reply, so the period is the interval plus the latency. After
        // the first request it is random: with an interval of 1000 the second request follows 0 to
        // 999 ms later. An interval of 0 sends at once and has to return before the modulo below,
        // which would divide by zero.
        int interval = m_shared.settings.intervalMs;
        if (interval <= 0) return Send();
        // A steady pace with a random phase, so that the connections do not send in lock step.
        auto wait = std::chrono::milliseconds(m_sequence == 1 ? static_cast<int>(m_random() % interval) : interval);
        m_timer.expires_after(wait);
        m_timer.async_wait([self = shared_from_this()](beast::error_code) { self->Send(); });
    }

    // Books the failure under the kind of the last request, also when it was the reconnect that
    // failed. The request is not repeated; a write whose reply was lost stays unacknowledged, and
    // CheckWrites does not ask for it.
    void Fail(const std::string& what) {
        ++m_shared.stats.errors[m_kind];
        ++m_shared.stats.errorsBySecond[m_shared.Second(Clock::now())];
        ++m_shared.stats.errorKinds[what];
        Reconnect();
    }

    void Reconnect() {
        beast::error_code ec;
        m_stream.socket().close(ec);
        if (Clock::now() >= m_shared.stopAt) return;
        // Bytes left from the old connection must not be read as the start of a reply on the new
        // one.
        m_buffer.clear();
        // The pause keeps a refused connect from becoming a busy loop, as Fail comes straight back
        // here.
        m_timer.expires_after(std::chrono::milliseconds(100));
        m_timer.async_wait([self = shared_from_this()](beast::error_code) {
            self->m_stream.expires_after(std::chrono::seconds(30));
            self->m_stream.async_connect(
                tcp::endpoint(net::ip::make_address(self->m_shared.settings.host), self->m_shared.settings.port),
                [self](beast::error_code e) {
                    if (e) return self->Fail("connect: " + e.message());
                    self->Next();  // at the connection's pace, as a client that was told to come back
                });
        });
    }

    void Close() {
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        m_stream.socket().close(ec);
    }

    Shared& m_shared;
    beast::tcp_stream m_stream;
    net::steady_timer m_timer;
    int m_index;
    std::minstd_rand m_random;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    http::response<http::string_body> m_response;
    Kind m_kind = kSave;
    int m_sequence = 0;
    // Cleared by the first reply, not the first send. If the first request fails, the first-reply
    // figure still runs from m_started and includes the reconnect.
    bool m_first = true;
    bool m_submit = false;
    std::string m_player;
    std::string m_key;
    Clock::time_point m_started;
    Clock::time_point m_sent;
};

// Nearest rank on a sorted copy: for 10 values and p 90 the position is 0.9 * 9 + 0.5 = 8.6, cut
// to 8, the ninth value. Empty input has to leave early, because size() - 1 would wrap around.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

Settings Parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--address") {
            std::string a = value();
            // The last colon separates the port, so ::1:8080 gives host ::1 and port 8080.
            std::size_t colon = a.rfind(':');
            if (colon == std::string::npos) throw std::runtime_error("--address needs HOST:PORT");
            s.host = a.substr(0, colon);
            s.port = static_cast<unsigned short>(std::stoi(a.substr(colon + 1)));
        } else if (arg == "--db") {
            s.db = value();
        } else if (arg == "--connections") {
            s.connections = std::clamp(std::stoi(value()), 1, 20000);
        } else if (arg == "--seconds") {
            s.seconds = std::clamp(std::stod(value()), 1.0, 600.0);
        } else if (arg == "--interval-ms") {
            s.intervalMs = std::clamp(std::stoi(value()), 0, 60000);
        } else if (arg == "--app") {
            s.app = value();
        } else {
            throw std::runtime_error("unknown argument '" + arg + "'");
        }
    }
    if (s.port == 0 || s.db.empty()) throw std::runtime_error("--address and --db are required");
    if (!IsLoopback(s.host)) throw std::runtime_error("only loopback addresses are load-tested, not '" + s.host + "'");
    return s;
}

// Every acknowledged save is a row; every acknowledged user-data value, or a later one, is stored.
int CheckWrites(const Shared& shared) {
    standin::Database db(shared.settings.db);
    auto c = db.Acquire();
    std::set<std::string> stored;
    {
        auto q = c->Prepare("SELECT player_id FROM scores WHERE app_id = ?1 AND table_name = 'load'");
        q->Bind(1, shared.settings.app);
        while (q->Step()) stored.insert(q->Text(0));
    }
    std::size_t missing = 0;
    for (const auto& p : shared.stats.savedPlayers) missing += stored.count(p) == 0;
    std::size_t stale = 0;
    for (const auto& [key, value] : shared.stats.lastStoredValue) {
        auto q = c->Prepare("SELECT value FROM user_data WHERE key = ?1");
        q->Bind(1, key);
        // A missing row counts as -1, below any acknowledged value. A higher stored value is fine:
        // with 7 acknowledged, a stored 9 can come from a later submit whose reply did not arrive.
        int storedValue = q->Step() ? std::atoi(q->Text(0).c_str()) : -1;
        stale += storedValue < value;
    }
    std::printf("acknowledged writes: score saves %zu/%zu found, user data %zu/%zu current\n",
                shared.stats.savedPlayers.size() - missing, shared.stats.savedPlayers.size(),
                shared.stats.lastStoredValue.size() - stale, shared.stats.lastStoredValue.size());
    return missing == 0 && stale == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Shared shared;
    try {
        shared.settings = Parse(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "service-load-client: " << e.what() << '\n';
        return 2;
    }
    const Settings& s = shared.settings;
    rlimit files{};
    // Each connection needs a file descriptor, so the soft limit is raised to the hard one, which
    // takes no privilege.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Set-up: the day's token and a few players with a session each.
    Json init = Request(s, "/v1?hash=1", Envelope(Json::object(), s.app, "init", "start"), "text/plain");
    // The init request is sent before there is a token, so the hash it carries is no signature.
    // This token then signs the load's leaderboard requests.
    shared.token = init.value("appsession", "");
    if (shared.token.empty()) {
        std::cerr << "service-load-client: init failed: " << init.dump() << '\n';
        return 1;
    }
    // Nine digits of the clock keep the names apart from those of earlier runs. A name has at most
    // 4 + 9 + 1 + 2 = 16 characters, so the cut to 20 for the nickname does not shorten it.
    std::string stamp = std::to_string(std::chrono::system_clock::now().time_since_epoch().count() % 1000000000);
    for (int i = 0; i < 20; ++i) {
        std::string name = "load" + stamp + "x" + std::to_string(i);
        Json reply = Request(s, "/api/user_data/register",
                             Json{{"app_id", s.app}, {"email", name + "@example.com"}, {"nickname", name.substr(0, 20)},
                                  {"password", "load-password"}}
                                 .dump(),
                             "application/json");
        if (!reply.contains("sessionKey")) {
            std::cerr << "service-load-client: register failed: " << reply.dump() << '\n';
            return 1;
        }
        shared.sessions.push_back(reply["sessionKey"]);
    }

    net::io_context io(1);
    auto start = Clock::now();
    shared.start = start;
    shared.stopAt = start + std::chrono::milliseconds(static_cast<int>(s.seconds * 1000));
    for (int i = 0; i < s.connections; ++i) std::make_shared<Connection>(io, shared, i)->Start();
    // Bounded: replies still missing 3 s after the end are abandoned (and count as not acknowledged).
    net::steady_timer hardStop(io);
    // This timer is work for the io_context too, so io.run() lasts until it fires even if the
    // connections have closed before. The cap at stopAt below keeps these 3 s out of elapsed.
    hardStop.expires_at(shared.stopAt + std::chrono::seconds(3));
    hardStop.async_wait([&io](beast::error_code) { io.stop(); });
    io.run();
    double elapsed = std::chrono::duration<double>(std::min(Clock::now(), shared.stopAt) - start).count();

    const Stats& st = shared.stats;
    std::size_t total = 0;
    for (const auto& l : st.latencyMs) total += l.size();
    int within = static_cast<int>(std::count_if(st.firstReplyMs.begin(), st.firstReplyMs.end(), [](double ms) { return ms <= 1000; }));
    total += st.firstReplyMs.size();
    std::printf("connections %d, %.0f s, interval %d ms: %zu replies, %.0f per second\n", s.connections, elapsed,
                s.intervalMs, total, static_cast<double>(total) / elapsed);
    std::printf("first reply: %d of %d connections within 1 s (p99 %.0f ms, max %.0f ms), %d could not connect\n",
                within, s.connections, Percentile(st.firstReplyMs, 99),
                st.firstReplyMs.empty() ? 0.0 : *std::max_element(st.firstReplyMs.begin(), st.firstReplyMs.end()),
                st.connectFailures);
    std::printf("paced requests after the first:\n%-12s %8s %8s %8s %8s %8s %7s\n", "request", "count", "p50 ms", "p90 ms", "p99 ms", "max ms", "errors");
    for (int k = 0; k < kKinds; ++k) {
        const auto& l = st.latencyMs[k];
        std::printf("%-12s %8zu %8.1f %8.1f %8.1f %8.1f %7d\n", kKindNames[k], l.size(), Percentile(l, 50),
                    Percentile(l, 90), Percentile(l, 99), l.empty() ? 0.0 : *std::max_element(l.begin(), l.end()),
                    st.errors[k]);
    }
    for (const auto& [what, count] : st.errorKinds) std::printf("  error %s: %d\n", what.c_str(), count);
    if (!st.errorsBySecond.empty()) {
        std::printf("  errors by second of the run:");
        for (const auto& [second, count] : st.errorsBySecond) std::printf(" %ds:%d", second, count);
        std::printf("\n");
    }
    // The exit code depends on the acknowledged writes, not on the errors: a run with failed
    // requests still ends with 0 if nothing acknowledged is lost.
    return CheckWrites(shared);
}
