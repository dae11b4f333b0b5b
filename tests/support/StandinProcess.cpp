/*
 * Runs the service binary as a child process with fork and execv and reads its output through
 * pipes. The StandinProcess constructor builds the arguments, forks, then waits for the line that
 * reports the port; Stop signals the child, reaps it and removes the temporary folder, and serves
 * the destructor as well as the constructor's failures from the fork on. RunStandin instead
 * collects both outputs to their end and then the exit status. PortalService hands out one
 * SharedService, built on first use, which takes its address from the environment or owns a
 * StandinProcess.
 */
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

// Follows the shell's convention: a child ended by SIGKILL (9) gives 137.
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
        // Waits at most 200 ms at a time, then goes round to check the deadline again. An
        // interrupted poll is retried the same way.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a newline find gives npos and the whole text is returned, so a partial line can
    // still appear in an error message. Anything after the newline is dropped.
    return line.substr(0, line.find('\n'));
}

// The end of the pipe comes only when every write end is closed, so the caller must close its own
// copy first or this blocks forever.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// The pointers refer into the given strings, which must stay alive and unchanged until execv. The
// closing null is how execv finds the end of the list.
std::vector<char*> Argv(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

std::string StandinBinary() { return std::string(RAVIK_BINARY_DIR) + "/kovra-standin"; }

StandinProcess::StandinProcess() : StandinProcess(Options{}) {}

StandinProcess::StandinProcess(Options options) {
    namespace fs = std::filesystem;
    // With a given database m_folder stays empty, and Stop then removes nothing.
    m_database = options.database;
    if (m_database.empty()) {
        std::string pattern = (fs::temp_directory_path() / "ravik-standin-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name
        // afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error(std::string("mkdtemp failed: ") + std::strerror(errno));
        m_folder = pattern;
        m_database = m_folder + "/standin.sqlite";
    }

    const std::string binary = StandinBinary();
    std::vector<std::string> arguments = {binary, "--port", "0", "--db", m_database};
    if (options.pbkdf2Iterations > 0)
        arguments.insert(arguments.end(), {"--pbkdf2-iterations", std::to_string(options.pbkdf2Iterations)});
    if (options.threads > 0) arguments.insert(arguments.end(), {"--threads", std::to_string(options.threads)});
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    // Built after the last insertion, since growth of the vector would move the strings, and
    // before the fork, since it allocates memory.
    std::vector<char*> argv = Argv(arguments);

    int out[2];
    // Close-on-exec keeps these descriptors out of the started program. The copies made by dup2 do
    // not carry the flag, so its standard output stays open.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    // Opened before the fork: the child may only make async-signal-safe calls.
    const int errorLog =
        options.errorLog.empty() ? -1 : open(options.errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // The service goes when the test program goes, even when it crashes, so no stray service
        // outlives a failed run.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, its death signal would never come; a changed
        // parent id reveals that.
        if (getppid() != parent) _exit(127);
        dup2(out[1], STDOUT_FILENO);
        if (errorLog >= 0) dup2(errorLog, STDERR_FILENO);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test program.
        _exit(127);
    }
    // Saved at once, because the calls to close may overwrite errno.
    const int forkError = errno;
    // With the parent's write end closed, a child that dies early ends the read at once instead of
    // using up the timeout.
    close(out[1]);
    if (errorLog >= 0) close(errorLog);
    if (m_pid < 0) {
        close(out[0]);
        // The destructor does not run when a constructor throws, so the temporary folder is
        // removed here.
        Stop();
        throw std::runtime_error("cannot start " + binary + ": " + std::strerror(forkError));
    }
    const std::string line = ReadFirstLine(out[0], options.startTimeout);
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) m_port = std::atoi(line.c_str() + prefix.size());
    if (m_port <= 0) {
        Stop(SIGKILL);
        throw std::runtime_error(binary + " did not report its port (first line: '" + line + "')");
    }
}

StandinProcess::~StandinProcess() { Stop(); }

bool StandinProcess::Alive() const { return m_pid > 0 && kill(m_pid, 0) == 0; }

int StandinProcess::Stop(int signal) {
    int status = -1;
    // The check matters: kill with -1 would signal every process the caller may signal. It also
    // makes a second call harmless.
    if (m_pid > 0) {
        kill(m_pid, signal);
        // A service finishing its requests in flight may take a while; one that hangs is killed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        int raw = 0;
        pid_t done = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so it is asked again every
        // 10 ms until the deadline.
        while ((done = waitpid(m_pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(m_pid, SIGKILL);
            done = waitpid(m_pid, &raw, 0);
        }
        if (done == m_pid) status = ExitStatus(raw);
        // Once reaped, the id may be given to another process and must not be signalled again.
        m_pid = -1;
    }
    if (!m_folder.empty()) {
        // Removed after the child has ended and no longer uses the database. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
    return status;
}

RunResult RunStandin(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
    const std::string binary = StandinBinary();
    std::vector<std::string> all{binary};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Argv(all);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    RunResult result;
    // Small outputs: reading one pipe to its end before the other cannot block the child.
    result.err = ReadAll(err[0]);
    // Both pipes are drained before waitpid; waiting first could hang on a child blocked on a full
    // pipe.
    result.out = ReadAll(out[0]);
    close(out[0]);
    close(err[0]);
    int raw = 0;
    // After a failed fork both reads end at once, and status keeps its initial -1.
    if (pid > 0 && waitpid(pid, &raw, 0) == pid) result.status = ExitStatus(raw);
    return result;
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
        // Must follow setenv, so that the settings are read again with the local service's address
        // in place.
        services::Settings::Reload();
    }
};

SharedService& Shared() {
    // Built on the first call, even with several threads, and destroyed at normal program exit,
    // which stops the local service. If the constructor throws, the next call tries again.
    static SharedService service;
    return service;
}

}  // namespace

const std::string& PortalService::BaseUrl() { return Shared().baseUrl; }

// Goes through Shared, so even asking whether the service is external starts the local one when no
// address is given.
StandinProcess* PortalService::Local() { return Shared().local.get(); }

}  // namespace testsupport
