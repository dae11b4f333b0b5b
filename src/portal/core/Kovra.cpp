/*
 * Keeps the process's client object and carries its calls to the portal, from posting JSON to
 * handing back the parsed reply or an error. Initialize sets the app id first, then gets the
 * client through I() and loads the user. CR_ProcessAsync awaits a request such as GetWww makes,
 * has ReadReply and ParseData interpret it, and passes a failure to the log, the window and the
 * callback. Calls that finish are timed in a list from which ApiCallsCounter is rebuilt, and a
 * full counter refuses further ones.
 */
#include "portal/core/Kovra.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "platform/audio/AudioListener.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/net/WebClient.h"
#include "platform/services/Settings.h"
#include "platform/services/WebPoll.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/branding/BrandingScript.h"
#include "portal/tallyon/PRequest.h"
#include "portal/tallyon/PResponse.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/tracker/KovraTracker.h"
#include "portal/window/KovraGui.h"

namespace portal {

namespace {

constexpr const char* kLogPrefix = "KOVRA(Kovra)";
constexpr const char* kInstanceName = "KOVRA(Kovra)";
// RegisterKovraTemplate stores the template under this name and I() loads it by the same name; if
// the two differed, I() could not create a client.
constexpr const char* kTemplateName = "Kovra";

// The client held by I(); reads as missing once its object is destroyed (or its engine is gone).
engine::Handle<Kovra> g_instance;

// The text of a reply member: a string as it is, null as nothing, anything else as its JSON text.
std::string MemberText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return services::WriteJson(value);
}

// substr shortens the count to the text's length, so a text shorter than the prefix compares
// unequal instead of throwing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Accepts an int only if the whole text is used up: "+5" gives 5 and "-3" gives -3, while "1.5",
// "7x", an empty text and a number too large for int give nothing.
std::optional<int> ParseWholeNumber(std::string_view text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes a leading minus but not a plus, so the plus is stepped over. A lone
    // "+" then leaves an empty range, which is refused below.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

// The message of the portal's "errors" member: an object of member name -> list of problems,
// sent as an object or as its JSON text. Nothing when the object is empty.
std::optional<std::string> ErrorsMessage(const Json& errors) {
    Json object;
    if (errors.is_string()) {
        auto parsed = services::ParseJson(errors.get<std::string>());
        if (!parsed.ok() || !parsed.value->is_object())
            throw MalformedReplyException("The reply's \"errors\" member is not a JSON object: " +
                                          errors.get<std::string>());
        object = std::move(*parsed.value);
    } else if (errors.is_object()) {
        object = errors;
    } else {
        throw MalformedReplyException("The reply's \"errors\" member is not a JSON object: " +
                                      services::WriteJson(errors));
    }
    // An empty object means the portal found no problems, so ReadReply goes on to the parser.
    if (object.empty()) return std::nullopt;
    // Only the first member and its first problem are reported: {"name":["is taken","is short"]}
    // gives "name is taken". An empty list leaves just the member's name.
    const auto first = object.begin();
    std::string message = first.key();
    const Json& problems = first.value();
    if (problems.is_array()) {
        if (!problems.empty()) message += " " + MemberText(problems.front());
    } else {
        message += " " + MemberText(problems);
    }
    return message;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Template and singleton

void RegisterKovraTemplate(engine::Engine& engine) {
    engine.resources().Add(engine::Template(kTemplateName, [](engine::Engine& e) -> engine::GameObject& {
        engine::GameObject& object = e.CreateGameObject(kTemplateName);
        // The window is added before the client so that the client's Gui can point at it on the
        // same object.
        KovraGui& gui = object.AddComponent<KovraGui>();
        ApplyKovraGuiLook(gui);
        Kovra& client = object.AddComponent<Kovra>();
        client.Gui = &gui;
        return object;
    }));
}

// Looks in three places, cheapest first: the held handle, a client already in the scene, then a
// new one built from the template. It throws when no engine runs or no template yields a client,
// so callers that can do without a client must catch.
Kovra& Kovra::I() {
    if (Kovra* held = g_instance.get()) return *held;
    engine::Engine* engine = engine::Engine::Current();
    if (!engine) throw InvalidOperationException("The Kovra client needs a running engine.");
    if (Kovra* found = engine->FindObjectOfType<Kovra>()) {
        g_instance = found;
        return *found;
    }
    const engine::Template* prefab = engine->resources().Load(kTemplateName);
    Kovra* created = nullptr;
    if (prefab && *prefab) {
        engine::GameObject& object = engine->Instantiate(*prefab);
        created = object.GetComponentInChildren<Kovra>(true);
        // An instance without a client would otherwise stay in the scene as a stray object after
        // the throw below.
        if (!created) engine->Destroy(&object);
    }
    if (!created) throw ApiException("Kovra Prefab not in a resources folder.");
    // A created client has to outlive scene changes, because the held handle and the state in the
    // object are used across scenes.
    engine->DontDestroyOnLoad(created->gameObject());
    created->gameObject().SetName(kInstanceName);
    g_instance = created;
    return *created;
}

// Clears what outlives a single client. The app id has to go, or the next Initialize would ignore
// its call or throw over a differing id; the user has to go so that it is loaded afresh.
void Kovra::ResetProcessState() {
    AppId.clear();
    Headers.clear();
    TallyonHeaders.clear();
    ApiCallsCounter = 0;
    User::Current.reset();
    g_instance.reset();
    PRequest::ResetState();
    Tallyon::Api.reset();
}

void Kovra::Awake() {
    // A second client (one placed in a later scene) gives way to the one in use.
    if (Kovra* held = g_instance.get(); held && held != this) {
        engine().Destroy(&gameObject());
        return;
    }
    // Replies are read by tasks once per frame; the shared web client must be advanced as often.
    engine().Service<services::WebPoll>();
}

void Kovra::Start() {
    // Destroy leaves the object marked as on its way out, so Start checks the mark to keep a
    // surplus client from reporting about the app id.
    if (gameObject().destroying()) return;  // a second client on its way out
    if (AppId.empty()) {
        // Raised where nothing can catch it; the log is where it is reported.
        const ApiException error(
            "KOVRA(Kovra)App-Id is empty!Make sure you initialize KOVRA using the Initialize function.");
        engine::Log::Error(error.FullText());
    }
}

void Kovra::OnApplicationQuit() {
    // There is no user to save when the game quits before Initialize created one.
    if (User::Current) User::Current->SaveLocally();
}

std::string Kovra::ToString() const { return gameObject().name() + " (" + TypeName() + ")"; }

// ---------------------------------------------------------------------------------------------
// Properties

std::string Kovra::PrefsKey(std::string_view prefix) { return std::string(prefix) + AppId; }

Kovra::UserPtr Kovra::CurrentUser() { return User::Current; }

// The game name and the tracker id are stored under a prefix followed by the app id, so games
// sharing the same preferences keep separate values. Reading before Initialize uses the bare
// prefix as the key.
std::string Kovra::GameName() { return storage::PlayerPrefs::GetString(PrefsKey(GamenamePrefsKey)); }
void Kovra::SetGameName(std::string_view name) { storage::PlayerPrefs::SetString(PrefsKey(GamenamePrefsKey), name); }

std::string Kovra::TrackerUuid() { return storage::PlayerPrefs::GetString(PrefsKey(TrackerPrefsKey)); }
void Kovra::SetTrackerUuid(std::string_view uuid) { storage::PlayerPrefs::SetString(PrefsKey(TrackerPrefsKey), uuid); }

// ---------------------------------------------------------------------------------------------
// Initialisation

void Kovra::Initialize(const std::string& appId, bool showPreloaderAd) {
    // A repeated call with the same id changes nothing, while a different id throws and leaves the
    // first one in use.
    if (!AppId.empty()) {
        engine::Log::Info("KOVRA(Kovra)App ID already initialized. Ignoring.");
        if (appId != AppId) {
            throw Exception("KOVRA(Kovra)You have two or more App ID's!\nCurrent (In use) App-Id: " + AppId +
                            "\nOther:   " + appId);
        }
        return;
    }
    // The id is set before the client is fetched because Start logs an error when it is empty and
    // PrefsKey appends it to the storage keys.
    AppId = appId;
    Kovra& client = I();
    if (showPreloaderAd) {
        // The preloader advert is a script of the host web page; the desktop game has no page.
        throw NotSupportedException("Preloader Ads only works on WebGL && WebPlayer.");
    }
    // The client may come from a scene with the component already on it, so it is added only when
    // absent.
    if (!client.GetComponent<BrandingScript>()) client.gameObject().AddComponent<BrandingScript>();
    client.LeaderboardModeValue = LeaderboardMode::AllTime;
    client.LeaderboardPage = 1;
    client.AllowDuplicateLeaderboardResults = false;
    // Both header maps are filled together, with Headers alone deciding whether that has been
    // done.
    if (Headers.empty()) {
        Headers.emplace("Content-Type", "application/json");
        TallyonHeaders.emplace("Content-Type", "text/plain");
    }
    // A user that already exists is kept as it is; only a newly made one is loaded from local
    // storage.
    if (!User::Current) {
        User::Current = std::make_shared<User>();
        User::Current->LoadLocally();
    }
    client.ResetUser();
    // What a guest earned in an earlier run waits for the next login.
    client.GuestAchievements.Load();
    engine::Log::Info("KOVRA(Kovra)IsInitialized with User.Current = " + User::Current->ToString());
    Tallyon::Initialize(AppId, services::Settings::Current().tallyonHost, client.gameObject());
}

// ---------------------------------------------------------------------------------------------
// Request pipeline

std::string Kovra::ApiUrl(std::string_view path) {
    return services::Settings::Current().portalApiBase + std::string(path);
}

std::string Kovra::EncodeWwwData(const Json& data) { return services::WriteJson(data); }

// Starts a POST with the JSON text as its body. Headers gets its content type in Initialize, so
// that has to run first.
std::shared_ptr<net::WebRequest> Kovra::GetWww(const Json& jsonData, const std::string& url) {
    return net::WebClient::Shared().Post(url, EncodeWwwData(jsonData), Headers);
}

// Gives an object for each kind of reply so that ReadReply can look members up by name. A text
// starting with "{" must be a valid object, a wrapper is unpacked and parsed again, and anything
// else is placed under "status".
Json Kovra::ParseData(std::string_view text) {
    if (StartsWith(text, "{")) {
        auto parsed = services::ParseJson(text);
        if (!parsed.ok()) throw MalformedReplyException("The reply is not valid JSON: " + parsed.error);
        if (!parsed.value->is_object()) throw MalformedReplyException("The reply is not a JSON object.");
        return std::move(*parsed.value);
    }
    if (StartsWith(text, "kovra")) {
        // A script-callback wrapper such as "kovra_autologin(" ... ")".
        constexpr std::size_t kWrapperHead = 16;
        // The head is 16 characters, "kovra_autologin(" being exactly that long, and one more is
        // needed for the closing bracket. Below 17 characters the length computed for the inner
        // text would wrap around.
        if (text.size() < kWrapperHead + 1)
            throw MalformedReplyException("The reply is a too short script-callback wrapper.");
        // Cuts the head and the last character: a 24-character reply holding {"a":1} leaves 24 -
        // 16 - 1 = 7 characters, which is that object.
        return ParseData(text.substr(kWrapperHead, text.size() - kWrapperHead - 1));
    }
    auto parsed = services::ParseJson(text);
    Json map = Json::object();
    // A bare value keeps its JSON type, so true becomes {"status": true}; text that is not JSON,
    // such as plain words, becomes a string.
    map["status"] = parsed.ok() ? std::move(*parsed.value) : Json(std::string(text));
    return map;
}

// Turns a finished request into either a run of the parser and a null result, or an exception
// pointer. Exceptions from parsing the reply and from the parser are caught and returned, never
// thrown, so the caller has one place to handle errors. The order matters: transport failure, then
// "error", then "errors", and only then the parser.
std::exception_ptr Kovra::ReadReply(const net::WebRequest& request, const std::function<void(const Json&)>& runParser,
                                    bool resultVariant) {
    if (request.failed()) {
        // A status of 400 or more means the server did answer, so its code and body are kept in
        // the exception; other failures carry just the error text.
        if (request.responseCode() >= 400)
            return std::make_exception_ptr(HttpStatusException(request.error(), request.responseCode(), request.text()));
        return std::make_exception_ptr(ServerException(request.error()));
    }
    try {
        const Json map = ParseData(request.text());
        // The presence of "error" is enough to fail the call, even when its value is null or
        // empty.
        if (auto error = map.find("error"); error != map.end()) {
            if (resultVariant && map.contains("key")) {
                // The caller still gets what the parser makes of the reply (the key, for example).
                try {
                    // Whatever the parser throws here is dropped, because the reply's own error is
                    // the one to return.
                    runParser(map);
                } catch (...) {
                }
            }
            return std::make_exception_ptr(ApiException(MemberText(*error)));
        }
        if (auto errors = map.find("errors"); errors != map.end()) {
            if (auto message = ErrorsMessage(*errors)) return std::make_exception_ptr(ApiException(*message));
        }
        runParser(map);
        return nullptr;
    } catch (const ApiException&) {
        // An ApiException is passed on unchanged to keep its exact type. Other standard exceptions
        // are wrapped below with the original attached, so callers see a single family of errors.
        return std::current_exception();
    } catch (const std::exception& e) {
        return std::make_exception_ptr(ApiException(e.what(), std::current_exception()));
    } catch (...) {
        return std::make_exception_ptr(ApiException("The reply parser failed."));
    }
}

// Sends server failures and API failures to different handlers of the window. Without an error or
// a window there is nothing to show.
void Kovra::ReportToWindow(const std::exception_ptr& error) {
    KovraGui* gui = Gui.get();
    if (!error || !gui) return;
    if (ErrorIs<ServerException>(error))
        gui->ServerException(error);
    else
        gui->ApiException(error);
}

// The request and both functions are taken by value, because the coroutine outlives its caller's
// statement while it waits and references could dangle by the time it resumes.
engine::Task Kovra::CR_ProcessAsync(std::shared_ptr<net::WebRequest> request, std::function<void(const Json&)> parser,
                                    ErrorCallback callback, bool waitForReferrer) {
    // The counter is compared as the last counted or refused call left it. A refusal drops the
    // outdated times, which is what lets a later call through again.
    if (ApiCallsCounter >= ApiCallsBlockCount) {
        RefuseApiCall();
        co_return;
    }
    // A null request counts as done, so the wait ends at once and the missing request is reported
    // below as a ServerException.
    engine::WaitUntil untilDone{[request] { return !request || request->isDone(); }};
    co_await untilDone;
    if (waitForReferrer) {
        // The client is looked up anew at each poll instead of being captured, so a destroyed
        // client reads as missing. The wait ends once RefererDomainCallback has stored a non-empty
        // address.
        engine::WaitUntil untilPageReported{[] {
            Kovra* client = g_instance.get();
            return client && !client->RefererDomain.empty();
        }};
        co_await untilPageReported;
    }
    // A call is counted after its waits, so its time in the window is that of completion, and
    // failed calls count as well.
    AddApiCount();
    std::exception_ptr error;
    if (!request) {
        error = std::make_exception_ptr(ServerException("No request was made."));
    } else {
        error = ReadReply(
            *request, [&](const Json& map) { if (parser) parser(map); }, false);
    }
    if (error) {
        engine::Log::Info(std::string(kLogPrefix) + ErrorFullText(error));
        ReportToWindow(error);
    }
    if (callback) {
        // The callback runs on success too, with a null error. Without a callback an error is
        // rethrown from the task so that it isn't lost.
        callback(error);
    } else if (error) {
        std::rethrow_exception(error);
    }
}

// Gives null for success, otherwise an exception whose text joins code and message: code 5 with
// "busy" gives "5: busy".
std::exception_ptr Kovra::GenerateTallyonException(const PResponse& response) {
    if (response.success) return nullptr;
    return std::make_exception_ptr(
        TallyonException(std::to_string(response.errorcode) + ": " + response.errormessage));
}

void Kovra::RequireAppId() {
    if (AppId.empty())
        throw InvalidOperationException("AppId is null or empty,please Initialise Kovra with your App-ID in Awake()");
}

// Checks for the state asked for: true demands a logged-in user, false a logged-out one, and a
// mismatch throws.
void Kovra::RequireUserLoggedIn(bool yes) {
    if (yes != User::LoggedIn())
        throw InvalidOperationException(std::string("Operation requires user to be ") +
                                        (yes ? "Logged in" : "Logged out") + ".");
}

// ---------------------------------------------------------------------------------------------
// Rate limiter

void Kovra::DropOldApiCounts() {
    const double now = time().time();
    // A time exactly as old as the window is still counted; only older ones go. The counter is
    // then set from the list's size, so it can't drift from the list.
    std::erase_if(_apiCountTimerList, [now](double at) { return now - at > ApiCallsWindowSeconds; });
    ApiCallsCounter = static_cast<std::int32_t>(
        std::min<std::size_t>(_apiCountTimerList.size(), std::numeric_limits<std::int32_t>::max()));
}

void Kovra::AddApiCount() {
    // The new time is added before the old ones are dropped, so the counter tested for the warning
    // includes this call.
    _apiCountTimerList.push_back(time().time());
    DropOldApiCounts();
    if (ApiCallsCounter > ApiCallsWarningCount)
        engine::Log::Warning("Warning: Too many Kovra Api calls in last 5 minutes(over 75),please reduce them.");
}

void Kovra::CheckApiCount() {
    DropOldApiCounts();
    engine::Log::Error("Alert: Too many api calls in last 5 min(over 150),so blocking this Api call.");
}

void Kovra::RefuseApiCall() {
    CheckApiCount();
    // The window is made interactable again before it closes, since the refused call will not go
    // on to do it.
    if (KovraGui* gui = Gui.get()) gui->Interactable = true;
    I().CloseGui();
}

// ---------------------------------------------------------------------------------------------
// Text utilities

std::string Kovra::RemoveQuotes(std::string_view text) {
    // An empty text throws. One that starts with a double quote must also end with one, because
    // only the first character is checked before both ends are cut; other text comes back
    // unchanged.
    if (text.empty()) throw std::invalid_argument("RemoveQuotes was given an empty text.");
    if (text.front() != '"') return std::string(text);
    if (text.size() < 2) throw std::invalid_argument("RemoveQuotes was given a lone double quote.");
    return std::string(text.substr(1, text.size() - 2));
}

// Each end is looked at separately, so a quote already there is not doubled. An empty text becomes
// a pair of quotes, while a lone quote counts as both ends and stays single.
std::string Kovra::AddQuotes(std::string_view text) {
    std::string out;
    if (text.empty() || text.front() != '"') out += '"';
    out += text;
    if (text.empty() || text.back() != '"') out += '"';
    return out;
}

// Accepts only ASCII letters and digits, whatever the locale; blanks, underscores and an empty
// text are refused.
bool Kovra::IsValidFieldString(std::string_view text) {
    if (text.empty()) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Values beyond the range stop at its ends instead of wrapping: 3000000000 becomes 2147483647.
std::int32_t Kovra::ClampedInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void Kovra::RequirePrintableAscii(std::string_view name, std::string_view text, std::size_t maxLength) {
    // The range runs from blank (32) to tilde (126), so tabs and line breaks fail. Bytes of
    // non-ASCII letters fail whether char is signed or not, being either negative or above 126.
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
    if (text.empty() || text.size() > maxLength || !printable)
        throw ArgumentException(std::string(name) + " must be 1 to " + std::to_string(maxLength) +
                                " printable ASCII characters.");
}

void Kovra::SetInteractable(bool interactable) {
    if (KovraGui* gui = Gui.get()) gui->Interactable = interactable;
}

// ---------------------------------------------------------------------------------------------
// Host web page bridge. The desktop game runs in no page: the requests below would evaluate a
// script in it, so here they have no effect and no answer ever arrives.

void Kovra::GetUserAgent() {}
void Kovra::GetRefererDomain() {}

void Kovra::GetDomain() {
    // The page is asked only while no address is stored, so an answer already received is kept.
    if (I().RefererDomain.empty()) GetRefererDomain();
}

void Kovra::GetOSDetails() {}

void Kovra::Log(std::string_view) {}

std::string Kovra::UserAgentCallback(std::string_view text) {
    UserAgent = std::string(text);
    return UserAgent;
}

// Keeps the page's address as received in RefererDomain and derives DomainName from it, the name
// used in campaign links and tracker events. The result is the full address, or an empty text when
// no slash follows the host.
std::string Kovra::RefererDomainCallback(std::string_view text) {
    RefererDomain = std::string(text);
    std::string stripped = RefererDomain;
    for (std::string_view scheme : {"http://", "https://", "file://"}) {
        // Each scheme is removed wherever it occurs, not just at the front, so that the first
        // slash left is the one after the host.
        for (auto at = stripped.find(scheme); at != std::string::npos; at = stripped.find(scheme))
            stripped.erase(at, scheme.size());
    }
    // Set before the search so that an address without a slash still leaves a usable name; with
    // one, "host/play" is cut to "host" further down.
    DomainName = stripped;
    const auto slash = stripped.find('/');
    if (slash == std::string::npos) {
        engine::Log::Info(ToString() + " exception, failed to Get DomainURL " + "the address has no '/' after its host");
        return {};
    }
    DomainName = stripped.substr(0, slash);
    return RefererDomain;
}

std::string Kovra::OSDetailsCallback(std::string_view text) {
    try {
        // Stored before the event is sent, so the value remains even when the tracker throws and
        // an empty text is returned.
        OSType = std::string(text);
        if (!OSType.empty()) KovraTracker::CustomEvent("OS", OSType);
        return OSType;
    } catch (const std::exception& e) {
        engine::Log::Info(ToString() + " exception, failed to Get OS " + e.what());
        return {};
    }
}

void Kovra::SetTimeScale(std::string_view text) {
    // Only whole numbers are taken, so "0" stops scaled time while "0.5" is refused and leaves the
    // scale as it was.
    if (auto scale = ParseWholeNumber(text))
        engine().time().SetTimeScale(static_cast<float>(*scale));
    else
        Log("Time Scaling failed.");
}

void Kovra::SetAudio(std::string_view text) {
    // The volume follows the same whole-number rule as the time scale: "0" and "1" are taken, and
    // a fraction leaves the volume unchanged.
    if (auto volume = ParseWholeNumber(text))
        audio::AudioListener::SetVolume(static_cast<float>(*volume));
    else
        Log("Audio Sound variation failed.");
}

}  // namespace portal
