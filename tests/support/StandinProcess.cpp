#include "StandinProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/services/Settings.h"

namespace testsupport {

namespace {

int ExitStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Reads up to the first newline, or until the time runs out or the pipe closes.
std::string ReadFirstLine(int fd, std::chrono::seconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

}  // namespace

std::string StandinBinary() { return std::string(RAVIK_BINARY_DIR) + "/kovra-standin"; }

StandinProcess::StandinProcess() : StandinProcess(Options{}) {}

StandinProcess::StandinProcess(Options options) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "ravik-standin-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
    m_folder = pattern;
    m_database = m_folder + "/standin.sqlite";

    const std::string binary = StandinBinary();
    std::vector<std::string> arguments = {binary, "--port", "0", "--db", m_database};
    if (options.pbkdf2Iterations > 0) {
        arguments.push_back("--pbkdf2-iterations");
        arguments.push_back(std::to_string(options.pbkdf2Iterations));
    }
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls here. The service goes when the test program goes, even
        // when it crashes, so no stray service outlives a failed run.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        dup2(out[1], STDOUT_FILENO);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    const int forkError = errno;
    close(out[1]);
    if (m_pid < 0) {
        close(out[0]);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
        throw std::runtime_error("cannot start " + binary + ": " + std::strerror(forkError));
    }
    const std::string line = ReadFirstLine(out[0], options.startTimeout);
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) m_port = std::atoi(line.c_str() + prefix.size());
    if (m_port <= 0) {
        Stop();
        throw std::runtime_error(binary + " did not report its port (first line: '" + line + "')");
    }
}

StandinProcess::~StandinProcess() { Stop(); }

bool StandinProcess::Alive() const { return m_pid > 0 && kill(m_pid, 0) == 0; }

int StandinProcess::Stop() {
    int status = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int raw = 0;
        pid_t done = 0;
        while ((done = waitpid(m_pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(m_pid, SIGKILL);
            done = waitpid(m_pid, &raw, 0);
        }
        if (done == m_pid) status = ExitStatus(raw);
        m_pid = -1;
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
    return status;
}

namespace {

struct SharedService {
    std::unique_ptr<StandinProcess> local;
    std::string baseUrl;

    SharedService() {
        const char* given = std::getenv("RAVIK_PORTAL_URL");
        if (given && *given) {
            baseUrl = given;
            while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
        } else {
            local = std::make_unique<StandinProcess>();
            baseUrl = local->BaseUrl();
            // The client reads its addresses from the deployment settings, which follow this.
            setenv("RAVIK_PORTAL_URL", baseUrl.c_str(), 1);
        }
        services::Settings::Reload();
    }
};

SharedService& Shared() {
    static SharedService service;
    return service;
}

}  // namespace

const std::string& PortalService::BaseUrl() { return Shared().baseUrl; }

StandinProcess* PortalService::Local() { return Shared().local.get(); }

}  // namespace testsupport
