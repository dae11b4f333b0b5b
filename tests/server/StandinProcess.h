#pragma once
// Runs the real kovra-standin binary for a test: a temporary database, --port 0, a low PBKDF2
// iteration count, and the first output line read for the port. The destructor stops it with
// SIGTERM and expects a clean exit.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace standin_test {

using Json = nlohmann::json;

std::string StandinBinary();
std::string FixturePath(const std::string& name);

// A fresh directory under the system's temporary directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class StandinProcess {
public:
    // Starts the service on `database` with `extra` arguments after the standard ones; its standard
    // error goes to `errorLog` when that is given.
    StandinProcess(const std::string& database, const std::vector<std::string>& extra = {},
                   const std::string& errorLog = "");
    int Pid() const { return m_pid; }
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    bool Alive() const;
    // Sends the signal, waits, and returns the exit status (or 128 + signal when killed).
    int Stop(int signal);

private:
    int m_pid = -1;
    int m_port = 0;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs the binary with the arguments to its end.
RunResult RunStandin(const std::vector<std::string>& arguments);

// POST of a JSON text; the reply body parsed (a discarded value when it is not JSON).
Json PostJson(httplib::Client& client, const std::string& path, const std::string& body,
              const std::string& contentType = "application/json");
Json PostJson(httplib::Client& client, const std::string& path, const Json& body);

// A score-service client: init once, then signed calls.
class Tallyon {
public:
    Tallyon(httplib::Client& client, std::string appId) : m_client(client), m_appId(std::move(appId)) {}
    // init/start; keeps the token. Returns the reply.
    Json Init();
    // A signed call: the record with the envelope added, hash over body + token.
    Json Call(const std::string& section, const std::string& action, Json record = Json::object());
    // The body text that Call sends.
    std::string Body(const std::string& section, const std::string& action, Json record) const;
    // POST of a body with a given hash query ("" for no hash parameter).
    Json Send(const std::string& body, const std::string& hash);
    const std::string& Token() const { return m_token; }
    const std::string& AppId() const { return m_appId; }

private:
    httplib::Client& m_client;
    std::string m_appId;
    std::string m_token;
};

// The hash a client computes: first 20 hex digits of SHA-256(body + token).
std::string Sign(const std::string& body, const std::string& token);

}  // namespace standin_test
