#pragma once
// The real kovra-standin for tests and benchmarks (game-free: the service tests, which do not link
// the game, use it too).
//
// StandinProcess starts the service on a free loopback port (--port 0) and reads the port from its
// first output line ("listening on 127.0.0.1:PORT"). Its database is the one given, or a file in a
// fresh temporary folder that goes with the service. The service dies with the test program,
// even when that crashes. The destructor stops it (SIGTERM, then SIGKILL if it hangs).
//
// RunStandin runs the binary to its end (command-line checks).
//
// PortalService is the one service a test program talks to: the address in RAVIK_PORTAL_URL when
// that is set when the program starts (another implementation, a staging server), otherwise one
// kovra-standin started on first use and stopped when the program exits. Either way the
// deployment settings (services::Settings) point at it, so the portal client under test reaches
// it through its ordinary configuration.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// The kovra-standin of this build (RAVIK_BINARY_DIR/kovra-standin).
std::string StandinBinary();

class StandinProcess {
public:
    struct Options {
        // Password hashing made cheap: the tests register and log in often. 0: the service's default.
        int pbkdf2Iterations = 1000;
        // A small pool: test programs run several services side by side. 0: the service's default.
        int threads = 4;
        // The --db argument (a file or a postgresql:// address); empty: a file in a fresh folder.
        std::string database{};
        // After the standard arguments (a later one of the same name wins).
        std::vector<std::string> extraArguments{};
        // The service's standard error goes to this file when given; otherwise to the test's.
        std::string errorLog{};
        std::chrono::seconds startTimeout{30};
    };

    StandinProcess();
    // Throws std::runtime_error when the service cannot be started or does not report a port.
    explicit StandinProcess(Options options);
    virtual ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int Pid() const { return m_pid; }
    int Port() const { return m_port; }
    // "127.0.0.1:PORT" and "http://127.0.0.1:PORT" (no trailing slash).
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string BaseUrl() const { return "http://" + Address(); }
    const std::string& DatabasePath() const { return m_database; }
    // Not stopped yet (it may have died by itself: see Alive).
    bool Running() const { return m_pid > 0; }
    bool Alive() const;
    // Sends `signal`, waits for the exit (SIGKILL after a minute) and returns the exit status
    // (128 + signal when a signal ended it); -1 when it had already been stopped.
    int Stop(int signal = SIGTERM);

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_folder;  // made for the database; removed on stop
    std::string m_database;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs kovra-standin with `arguments` to its end.
RunResult RunStandin(const std::vector<std::string>& arguments);

class PortalService {
public:
    // The service's base address, without a trailing slash. Starts the local service on first use.
    static const std::string& BaseUrl();
    // The local service, or null when RAVIK_PORTAL_URL named another one.
    static StandinProcess* Local();
    static bool External() { return Local() == nullptr; }
};

}  // namespace testsupport
