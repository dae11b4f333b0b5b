/*
 * Starts the kovra-standin binary as a child process and talks to it over HTTP. The StandinProcess
 * constructor forks, then reads the child's output pipe until the line with the port arrives;
 * after that m_pid stands for a child that still has to be reaped, which Stop does. RunStandin is
 * for runs that end by themselves and collects both outputs and the exit status. Tallyon needs
 * Init before Call, because Init stores the token that Call signs with, and both send through
 * PostJson.
 */
#include "StandinProcess.h"

#include "platform/services/Sha256.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace standin_test {
namespace {

// The pointers borrow the strings' own buffers, so binary and arguments must stay alive and
// unchanged until execv. The closing null pointer is how execv finds the end of the list.
std::vector<char*> Argv(const std::string& binary, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Folds a wait status into one number as shells do: exit code 3 stays 3, and death by signal 9
// becomes 137. Anything else gives -1.
int ExitStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Reads until end of file or an error. End of file comes only once every write end of the pipe is
// closed, so a caller has to close its own copy first.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

std::string StandinBinary() { return std::string(RAVIK_BINARY_DIR) + "/kovra-standin"; }
std::string FixturePath(const std::string& name) { return std::string(RAVIK_SOURCE_DIR) + "/tests/server/" + name; }

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, which is why it gets the string's writable
    // buffer and why the path is taken from pattern afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "standin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal there instead of throwing out of a
    // destructor.
    std::filesystem::remove_all(m_path, ignored);
}

StandinProcess::StandinProcess(const std::string& database, const std::vector<std::string>& extra,
                               const std::string& errorLog) {
    std::vector<std::string> args = {"--port", "0", "--db", database, "--pbkdf2-iterations", "1000", "--threads", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::string binary = StandinBinary();
    // Built before the fork, because between fork and execv the child of a threaded process may
    // call only async-signal-safe functions, and allocating memory is not one.
    auto argv = Argv(binary, args);
    m_pid = fork();
    if (m_pid == 0) {
        if (!errorLog.empty()) {
            int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // If the log cannot be opened, the child keeps the inherited standard error.
            if (err >= 0) dup2(err, STDERR_FILENO);
        }
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test program.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early causes end of file, and the loop
    // below ends at once instead of waiting out the 30 seconds.
    close(out[1]);
    // The first line names the port; give a slow (sanitizer) build time to start.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop check the deadline even when the child prints
        // nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(out[0], &c, 1) != 1) break;
        line.push_back(c);
    }
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        // A destructor does not run for an object whose constructor throws, so the child has to be
        // killed and reaped here. This covers a timeout, an early exit and an unexpected first
        // line.
        Stop(SIGKILL);
        throw std::runtime_error("kovra-standin did not start; first line: '" + line + "'");
    }
    m_port = std::stoi(line.substr(prefix.size()));
}

StandinProcess::~StandinProcess() {
    // False once a test has called Stop itself, so the clean exit is expected only of a child that
    // is still to be stopped.
    if (m_pid > 0) {
        EXPECT_EQ(Stop(SIGTERM), 0) << "kovra-standin did not exit cleanly on SIGTERM";
    }
}

// Signal 0 delivers nothing and only checks that the process can be signalled.
bool StandinProcess::Alive() const { return m_pid > 0 && kill(m_pid, 0) == 0; }

int StandinProcess::Stop(int signal) {
    if (m_pid <= 0) return -1;
    kill(m_pid, signal);
    int raw = 0;
    waitpid(m_pid, &raw, 0);
    // Forgets the pid once it is reaped, since the system may give it to another process. A second
    // Stop then returns -1 without sending a signal.
    m_pid = -1;
    return ExitStatus(raw);
}

RunResult RunStandin(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    std::string binary = StandinBinary();
    auto argv = Argv(binary, arguments);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // Without these two closes the parent would itself hold the write ends open, and ReadAll would
    // never see end of file.
    close(out[1]);
    close(err[1]);
    RunResult result;
    // Small outputs: reading one pipe to its end before the other cannot block the child.
    result.err = ReadAll(err[0]);
    result.out = ReadAll(out[0]);
    close(out[0]);
    close(err[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = ExitStatus(raw);
    return result;
}

Json PostJson(httplib::Client& client, const std::string& path, const std::string& body,
              const std::string& contentType) {
    auto res = client.Post(path.c_str(), body, contentType.c_str());
    if (!res) return Json(nlohmann::json::value_t::discarded);
    return Json::parse(res->body, nullptr, false);
}

Json PostJson(httplib::Client& client, const std::string& path, const Json& body) {
    return PostJson(client, path, body.dump());
}

std::string Sign(const std::string& body, const std::string& token) {
    return services::Sha256Hex(body + token).substr(0, 20);
}

Json Tallyon::Init() {
    Json reply = Send(Json{{"appid", m_appId}, {"section", "init"}, {"action", "start"}}.dump(), "1");
    // The token changes only on success, so a failed init leaves an earlier one in place.
    if (reply.is_object() && reply.value("success", false)) m_token = reply.value("appsession", "");
    return reply;
}

std::string Tallyon::Body(const std::string& section, const std::string& action, Json record) const {
    // nlohmann::json orders members by name; the hash covers whatever text is sent.
    record["appid"] = m_appId;
    // The envelope is written last, so it replaces members of the same names in the record.
    record["section"] = section;
    record["action"] = action;
    return record.dump();
}

Json Tallyon::Call(const std::string& section, const std::string& action, Json record) {
    // The text is built once and then both signed and sent; any difference between the two would
    // make the hash wrong.
    std::string body = Body(section, action, std::move(record));
    return Send(body, Sign(body, m_token));
}

Json Tallyon::Send(const std::string& body, const std::string& hash) {
    std::string path = hash.empty() ? "/v1" : "/v1?hash=" + hash;
    return PostJson(m_client, path, body, "text/plain");
}

}  // namespace standin_test
