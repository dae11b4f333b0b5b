/*
 * Builds signed request bodies, reads replies and obtains the session token that signing depends
 * on. Initialise stores the address and app id, then starts the handshake coroutine, which posts
 * directly and keeps the returned token in static state. Later calls go through Prepare, which
 * applies the call limit, adds the envelope and hashes the body with that token. Process turns a
 * finished request of either kind into a PResponse.
 */
#include "portal/tallyon/PRequest.h"

#include <cmath>
#include <limits>

#include "platform/engine/Log.h"
#include "platform/net/WebClient.h"
#include "platform/services/Sha256.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/tracker/KovraTracker.h"

namespace portal {

namespace {

constexpr std::size_t kHashLength = 20;

// Casting an out-of-range double to an integer is undefined, so the value is clamped first:
// 3000000000 gives 2147483647, NaN gives 0, and -1.9 is cut to -1.
std::int32_t TruncatedToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void PRequest::Initialise(const std::string& kovraAppId, const std::string& hostUrl) {
    _kovraAppId = kovraAppId;
    _hostUrl = hostUrl;
    // Both values must be stored before this, since the coroutine builds its request from them.
    // Without a Tallyon object they are kept but no handshake starts.
    if (Tallyon* api = Tallyon::Api.get()) api->StartCoroutine(CR_Handshake(api));
}

void PRequest::ResetState() {
    _kovraAppId.clear();
    _hostUrl.clear();
    // Hash treats a missing token as empty text, so signing falls back to the body alone.
    _tallyonSessionToken.reset();
}

Json PRequest::CleanPostData(const std::string& section, const std::string& action, PDictionary* postdata) {
    PDictionary fresh;
    PDictionary& record = postdata ? *postdata : fresh;
    // SetProperty replaces an existing entry in place, so without the removals a record sent a
    // second time could keep its envelope keys ahead of entries added since.
    record.Remove("appid");
    record.Remove("section");
    record.Remove("action");
    record.SetProperty("appid", _kovraAppId);
    record.SetProperty("section", section);
    record.SetProperty("action", action);
    return record.AsJson();
}

std::string PRequest::Hash(const std::string& body) {
    return services::Sha256Hex(body + _tallyonSessionToken.value_or(std::string())).substr(0, kHashLength);
}

std::shared_ptr<net::WebRequest> PRequest::Prepare(const std::string& section, const std::string& action,
                                                   PDictionary* postdata) {
    Kovra& client = Kovra::I();
    // Checked before AddApiCount, so a refused call is not counted and the record is left
    // untouched.
    if (Kovra::ApiCallsCounter >= Kovra::ApiCallsBlockCount) {
        client.RefuseApiCall();
        return nullptr;
    }
    client.AddApiCount();
    // The body is serialised once, so the text that is hashed is exactly the text that is posted.
    const std::string body = services::WriteJson(CleanPostData(section, action, postdata));
    return net::WebClient::Shared().Post(_hostUrl + "?hash=" + Hash(body), body, Kovra::TallyonHeaders);
}

PResponse PRequest::Process(const std::shared_ptr<net::WebRequest>& request) { return Process(request.get()); }

PResponse PRequest::Process(const net::WebRequest* request) {
    if (!request) return PResponse::GeneralError(true);
    if (request->failed()) return PResponse::GeneralError(request->error());
    if (request->text().empty()) return PResponse::Error(1);
    // A list entry too deep to read (one player's stored score, say) is skipped, not the page.
    std::size_t dropped = 0;
    auto parsed = services::ParseJsonDroppingDeepEntries(request->text(), &dropped);
    if (!parsed.ok() || !parsed.value->is_object()) return PResponse::GeneralError(true);
    if (dropped > 0)
        engine::Log::Warning("Score service reply: " + std::to_string(dropped) +
                             " list entries nested too deep to read were skipped");
    Json& reply = *parsed.value;
    auto success = reply.find("success");
    auto code = reply.find("errorcode");
    // The types must match as well: "success" sent as the text "true" makes the reply unusable and
    // gives code -1.
    if (success == reply.end() || !success->is_boolean() || code == reply.end() || !code->is_number())
        return PResponse::GeneralError(true);
    PResponse response;
    response.success = success->get<bool>();
    response.errorcode = TruncatedToInt32(code->get<double>());
    // The message counts only for a failure code; a success reply's message is noise.
    const PDictionary fields(reply);
    const std::string message = fields.GetString("errormessage");
    if (fields.GetLong("errorcode") != 0 && !message.empty()) response.errormessage = message;
    response.json = std::move(reply);
    return response;
}

engine::Task PRequest::CR_Handshake(engine::Handle<Tallyon> owner) {
    PDictionary start;
    start.SetProperty("appid", Kovra::AppId);
    const std::string body = services::WriteJson(CleanPostData("init", "start", &start));
    // The handshake is how the token is obtained: neither counted nor limited.
    std::shared_ptr<net::WebRequest> request =
        net::WebClient::Shared().Post(_hostUrl + "?hash=1", body, Kovra::TallyonHeaders);
    // The lambda holds its own shared pointer, which keeps the request alive while it is polled.
    engine::WaitUntil untilDone{[request] { return request->isDone(); }};
    co_await untilDone;
    // The owner may be destroyed during the wait. In that case the token is not stored and no
    // tracker report is sent.
    if (!owner) co_return;
    const PResponse response = Process(request);
    const std::string description = owner->ToString();
    if (response.success) {
        const PDictionary reply(response.json.value_or(Json::object()));
        const Json* session = reply.Find("appsession");
        const Json* name = reply.Find("appname");
        // Stored before the event is raised, so a request made by a listener is already signed
        // with the token. A session value that is not a text clears any earlier token.
        _tallyonSessionToken = session && session->is_string() ? std::optional(session->get<std::string>()) : std::nullopt;
        Kovra::SetGameName(name && name->is_string() ? name->get<std::string>() : std::string());
        if (_tallyonSessionToken.value_or(std::string()).empty()) {
            engine::Log::Error(description + " failed to return appsession!");
        } else {
            engine::Log::Info(description + " IsInitialized.");
            owner->IsInitialized = true;
            owner->InitializedResult.Raise(true);
        }
    } else {
        engine::Log::Error(description + " failed to initialize! " + std::to_string(response.errorcode) + " | " +
                           response.errormessage);
    }
    // Sent after a failed handshake as well as a successful one.
    KovraTracker::SendTrackerStats("play");
}

}  // namespace portal
