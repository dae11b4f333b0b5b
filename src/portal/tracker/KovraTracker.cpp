/*
 * Builds tracking events as JSON and posts them from coroutines that run on the Kovra client. Both
 * tasks follow the same path: wait for what the page reports, stop if the client is gone or the
 * page is a local file, post through Send, wait for the reply and log the outcome. They share the
 * device id held by Kovra::TrackerUuid: the standard event task stores it from a reply, while the
 * custom event task only reads it. The client is held by handle and checked again after a wait
 * before it is used.
 */
#include "portal/tracker/KovraTracker.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/net/WebClient.h"
#include "platform/services/Settings.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/PRequest.h"

namespace portal {

namespace {

constexpr const char* kSdk = "u-webpl";

bool IsLocalFile(const std::string& address) { return address.rfind("file://", 0) == 0; }

constexpr std::size_t kMaxIdLength = 128;

// Accepts 1 to 128 characters, each from 33 to 126, which is printable ASCII without the space.
// "ab-12" passes; "ab 12" fails on its space (32), and bytes of non-ASCII text fail whether char
// is signed or not.
bool IsUsableId(const std::string& id) {
    return !id.empty() && id.size() <= kMaxIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return c > 32 && c < 127; });
}

// Posts an event with what every event carries (the game, the page, the device's id once issued)
// around the event's own members, in the order the service documents.
std::shared_ptr<net::WebRequest> Send(const std::string& event, const Json& own, const Kovra& client,
                                      const std::string& uuid) {
    Json body = Json::object();
    body["event"] = event;
    body["game_id"] = Kovra::AppId;
    // A member of own named like one set above would replace it, and one named like a field set
    // below would be replaced, so own must use other names.
    for (const auto& [key, value] : own.items()) body[key] = value;
    body["domain"] = client.RefererDomain;
    if (!uuid.empty()) body["uuid"] = uuid;
    body["user_agent"] = client.UserAgent;
    body["sdk"] = kSdk;
    return net::WebClient::Shared().Post(services::Settings::Current().trackerEndpoint, services::WriteJson(body),
                                         Kovra::Headers);
}

}  // namespace

void KovraTracker::SendTrackerStats(std::string Mode) { Kovra::I().StartCoroutine(CR_SendTrackerStats(std::move(Mode))); }

void KovraTracker::CustomEvent(std::string CustomEventName, std::optional<std::string> CustomEventValue) {
    Kovra::I().StartCoroutine(CR_SendCustomTrackerStats(std::move(CustomEventName), std::move(CustomEventValue)));
}

engine::Task KovraTracker::CR_SendTrackerStats(std::string Mode) {
    engine::Handle<Kovra> client = &Kovra::I();
    // These calls have to come before the wait, which watches the fields for the page's answers.
    // The custom event task makes no such calls and just waits for the address to appear.
    client->GetDomain();
    client->GetUserAgent();
    client->GetOSDetails();
    engine::WaitUntil untilPageAnswers{[client] { return client && (!client->UserAgent.empty() || !client->RefererDomain.empty()); }};
    co_await untilPageAnswers;
    if (!client || client->RefererDomain.empty() || IsLocalFile(client->RefererDomain)) co_return;

    const std::string uuid = Kovra::TrackerUuid();
    std::shared_ptr<net::WebRequest> request = Send(Mode, Json::object(), *client, uuid);
    engine::WaitUntil untilReplied{[request] { return request->isDone(); }};
    co_await untilReplied;

    const PResponse response = PRequest::Process(request);
    if (!response.success) {
        engine::Log::Error(" - Tracker failed. " + std::to_string(response.errorcode) + " | " + response.errormessage);
        co_return;
    }
    // The client may have been destroyed while the request was under way, and it is used for
    // logging below.
    if (!client) co_return;
    // Reads the stored id again instead of using the local uuid, because another event may have
    // stored one during the wait. If "play" and "reg" both go out without an id, the first reply
    // with a usable id sets it and the later one leaves it alone.
    if (Kovra::TrackerUuid().empty()) {
        const Json reply = response.json.value_or(Json::object());
        if (auto issued = reply.find("uuid"); issued != reply.end() && issued->is_string()) {
            // The id goes back out with every later event: only a sane one is kept.
            const std::string& issuedId = issued->get_ref<const std::string&>();
            if (IsUsableId(issuedId))
                Kovra::SetTrackerUuid(issuedId);
            else
                engine::Log::Warning(" - Tracker returned an unusable id; not kept.");
        }
        client->Log(" TrackerUuid Success!. ");
    } else {
        client->Log(" Tracker Success!. Using cached UUID ");
    }
}

engine::Task KovraTracker::CR_SendCustomTrackerStats(std::string CustomEventName,
                                                     std::optional<std::string> CustomEventValue) {
    engine::Handle<Kovra> client = &Kovra::I();
    engine::WaitUntil untilPageReported{[client] { return client && !client->RefererDomain.empty(); }};
    co_await untilPageReported;
    if (!client || IsLocalFile(client->RefererDomain)) co_return;

    const std::string uuid = Kovra::TrackerUuid();
    Json custom = Json::object();
    custom["name"] = CustomEventName;
    // No value leaves the member out, whereas an empty string is still sent as an empty "value".
    if (CustomEventValue) custom["value"] = *CustomEventValue;
    Json own = Json::object();
    own["custom_event"] = std::move(custom);
    // A stored id goes out twice in a custom event: as "user_id" here and as "uuid" from Send.
    // Both are absent while no id is stored.
    if (!uuid.empty()) own["user_id"] = uuid;
    std::shared_ptr<net::WebRequest> request = Send("custom", own, *client, uuid);
    engine::WaitUntil untilReplied{[request] { return request->isDone(); }};
    co_await untilReplied;

    const PResponse response = PRequest::Process(request);
    if (response.success)
        engine::Log::Info("-CustomEvent Tracker data posted successfully.");
    else
        engine::Log::Error(" -CustomEvent Tracker failed. " + std::to_string(response.errorcode) + " | " +
                           response.errormessage);
}

}  // namespace portal
