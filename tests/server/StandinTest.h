#pragma once
// What the service tests share: the real kovra-standin (tests/support's launcher, on a database
// of the test's own, whose clean exit on SIGTERM is checked), a temporary folder, JSON requests
// and a score-service client that signs its calls.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/StandinProcess.h"
#include "support/TempFolder.h"

namespace standin_test {

using Json = nlohmann::json;
using testsupport::RunResult;
using testsupport::RunStandin;
using testsupport::StandinBinary;
using testsupport::TempFolder;

std::string FixturePath(const std::string& name);

class StandinProcess : public testsupport::StandinProcess {
public:
    // Starts the service on `database` with `extra` arguments after the standard ones; its standard
    // error goes to `errorLog` when that is given.
    explicit StandinProcess(const std::string& database, const std::vector<std::string>& extra = {},
                            const std::string& errorLog = "");
    // A service that has not been stopped is stopped with SIGTERM and must exit cleanly.
    ~StandinProcess() override;
};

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
