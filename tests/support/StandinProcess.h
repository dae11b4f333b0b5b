#pragma once
// The real kovra-standin for tests and benchmarks: started on a free loopback port (--port 0)
// with a database in a fresh temporary folder; the port is read from the service's first output
// line ("listening on 127.0.0.1:PORT"). The destructor stops it (SIGTERM, then SIGKILL if it
// hangs) and removes the folder.
//
// PortalService is the one service a test program talks to: the address in RAVIK_PORTAL_URL when
// that is set when the program starts (another implementation, a staging server), otherwise one
// kovra-standin started on first use and stopped when the program exits. Either way the
// deployment settings (services::Settings) point at it, so the portal client under test reaches
// it through its ordinary configuration.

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
        std::vector<std::string> extraArguments;
        std::chrono::seconds startTimeout{30};
    };

    StandinProcess();
    explicit StandinProcess(Options options);
    // Throws std::runtime_error when the service cannot be started or does not report a port.
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:PORT" (no trailing slash).
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    const std::string& DatabasePath() const { return m_database; }
    bool Alive() const;
    // Stops the service and returns its exit status (128 + signal when it was killed); -1 when it
    // had already been stopped.
    int Stop();

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_folder;
    std::string m_database;
};

class PortalService {
public:
    // The service's base address, without a trailing slash. Starts the local service on first use.
    static const std::string& BaseUrl();
    // The local service, or null when RAVIK_PORTAL_URL named another one.
    static StandinProcess* Local();
    static bool External() { return Local() == nullptr; }
};

}  // namespace testsupport
