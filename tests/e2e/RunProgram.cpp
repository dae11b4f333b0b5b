/*
 * Starts a built program with its own arguments, environment and optional standard input, gathers
 * its two output streams and turns the way it ended into one exit code. Run sets up the pipes,
 * spawns the child, polls both outputs until they close or the deadline passes, and reaps the
 * child last. TempFolder supplies the child's settings folder and hands out folders under one
 * per-process root, which is made on first use and deleted at exit.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace e2e {

ProgramResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, int timeoutSeconds, const std::string& input) {
    const std::string path = std::string(RAVIK_BINARY_DIR) + "/" + program;
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of argStore, so that list must be complete before this
    // loop: a later push_back could move the strings.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // The player's settings folder of a test run is its own, never the real one of whoever runs
    // the tests (the game writes its settings file when it quits).
    vars["XDG_CONFIG_HOME"] = TempFolder("config");
    // Applied last, so the caller wins over both the inherited variables and the settings folder
    // set above.
    for (auto& [k, v] : env) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    std::vector<std::string> envStore;
    for (auto& [k, v] : vars) envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2], inPipe[2] = {-1, -1};
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    if (!input.empty() && pipe(inPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) {
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        // The child drops its own copy of the write end, or its standard input would never reach
        // the end.
        posix_spawn_file_actions_addclose(&actions, inPipe[1]);
    }
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the reads below could not see end of file and the loop
    // would last until the deadline.
    close(outPipe[1]);
    close(errPipe[1]);
    if (!input.empty()) {
        close(inPipe[0]);
        // Small enough for the pipe's buffer: written at once, then the end of input.
        const ssize_t written = write(inPipe[1], input.data(), input.size());
        (void)written;
        close(inPipe[1]);
    }
    if (rc != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));

    ProgramResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool killed = false;
    while (open > 0) {
        // Worked out anew on each pass, so a program that keeps printing cannot stretch the total
        // time.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, left) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up is read too: data may still be waiting, and the read that returns 0 closes
            // the stream. The fd of -1 then makes poll skip that entry.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A SIGKILL at the deadline, signal 9, gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (killed) result.err += "\n(killed after " + std::to_string(timeoutSeconds) + " s)";
    return result;
}

std::string TempFolder(const std::string& name) {
    static const std::filesystem::path root = [] {
        auto p = std::filesystem::temp_directory_path() / ("ravik-e2e-" + std::to_string(getpid()));
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        // The lambda builds the path again because atexit takes a plain function, which cannot
        // capture p. The error_code form keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("ravik-e2e-" + std::to_string(getpid())), ec);
        });
        return p;
    }();
    auto dir = root / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace e2e
