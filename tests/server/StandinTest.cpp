/*
 * Connects the testsupport process launcher to GoogleTest and provides the HTTP and signing
 * helpers that the service tests use. The constructor packs its arguments into the launcher's
 * options, and the destructor turns an unclean exit into a test failure. Requests from Tallyon go
 * through Send to PostJson, with Init first so that Call has a token to sign with.
 */
#include "StandinTest.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/services/Sha256.h"

namespace standin_test {

std::string FixturePath(const std::string& name) { return std::string(RAVIK_SOURCE_DIR) + "/tests/server/" + name; }

namespace {

// Lets the constructor fill the options inside its initializer list, where the base class needs
// them complete. Options not set here keep their defaults.
testsupport::StandinProcess::Options OptionsFor(const std::string& database, const std::vector<std::string>& extra,
                                               const std::string& errorLog) {
    testsupport::StandinProcess::Options o;
    o.database = database;
    o.extraArguments = extra;
    o.errorLog = errorLog;
    return o;
}

}  // namespace

StandinProcess::StandinProcess(const std::string& database, const std::vector<std::string>& extra,
                               const std::string& errorLog)
    : testsupport::StandinProcess(OptionsFor(database, extra, errorLog)) {}

StandinProcess::~StandinProcess() {
    // Skips a service that the test has already stopped. This runs before the base class
    // destructor, so Stop still works on a complete launcher.
    if (Running()) {
        EXPECT_EQ(Stop(SIGTERM), 0) << "kovra-standin did not exit cleanly on SIGTERM";
    }
}

Json PostJson(httplib::Client& client, const std::string& path, const std::string& body,
              const std::string& contentType) {
    auto res = client.Post(path.c_str(), body, contentType.c_str());
    // No reply and a reply that is not JSON look the same to the caller: both give a discarded
    // value, and neither throws.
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
    // No token exists yet, so init bypasses Call and sends the fixed hash "1" instead of a
    // signature.
    Json reply = Send(Json{{"appid", m_appId}, {"section", "init"}, {"action", "start"}}.dump(), "1");
    if (reply.is_object() && reply.value("success", false)) m_token = reply.value("appsession", "");
    return reply;
}

std::string Tallyon::Body(const std::string& section, const std::string& action, Json record) const {
    // nlohmann::json orders members by name; the hash covers whatever text is sent.
    record["appid"] = m_appId;
    record["section"] = section;
    record["action"] = action;
    return record.dump();
}

// The record is taken by value and moved on, so the caller's own Json never gains the envelope
// members and can be sent again.
Json Tallyon::Call(const std::string& section, const std::string& action, Json record) {
    std::string body = Body(section, action, std::move(record));
    return Send(body, Sign(body, m_token));
}

Json Tallyon::Send(const std::string& body, const std::string& hash) {
    // An empty hash drops the query parameter altogether rather than sending it empty.
    std::string path = hash.empty() ? "/v1" : "/v1?hash=" + hash;
    return PostJson(m_client, path, body, "text/plain");
}

}  // namespace standin_test
