#pragma once
// The Kovra client: one long-lived component through which the game talks to the Kovra portal
// (accounts, per-user data, leaderboards, achievements, user levels, tracking) and, beneath it,
// to the Tallyon score service.
//
// This header holds the core: the single instance (I), Initialize, the static state, the request
// pipeline (GetWww, EncodeWwwData, ParseData, CR_ProcessAsync), the rate limiter shared with the
// score service, the text utilities and the bridge to a host web page. Further operations of the
// same class live beside the subsystems that own them (accounts/, window/, ...).
//
// Errors: an operation with a callback hands its own failures (a precondition, a failure while
// building the request) to the callback as a std::exception_ptr of the types in
// KovraExceptions.h; without a callback it throws them. Request failures are told apart by type:
// ServerException (transport; HttpStatusException for an HTTP error status), ApiException (the
// portal's "error"/"errors" members or a parser's rejection; MalformedReplyException for a reply
// that is not the JSON it claims to be), InvalidOperationException (preconditions).
//
// Host web page: the desktop game has none. The bridge operations that ask the page for
// something have no effect, and no message ever comes back, so tasks that wait for the page's
// address (the error-only pipeline with waitForReferrer, the tracker) wait for the rest of the
// run. The message handlers (UserAgentCallback, RefererDomainCallback, ...) do their work
// when called.
//
// Everything runs on the engine's main thread. Log lines begin with "KOVRA(Kovra)".

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Coroutine.h"
#include "platform/engine/Handle.h"
#include "platform/net/WebRequest.h"
#include "platform/services/Json.h"
#include "portal/achievements/AchievementUnlocker.h"
#include "portal/achievements/GuestAchievements.h"
#include "portal/core/KovraExceptions.h"
#include "portal/leaderboards/Highscore.h"
#include "portal/userlevels/PlayerLevel.h"

namespace engine {
class Engine;
}

namespace portal {

using Json = services::Json;

class AchievementUnlocker;
class KovraGui;
class PResponse;
class PlayerAchievement;

// Callbacks of the client: (result, error) or (error). A null error means success.
template <class T>
using ResultCallback = std::function<void(T result, std::exception_ptr error)>;
using ErrorCallback = std::function<void(std::exception_ptr error)>;

// Registers the packaged template "Kovra" (an object carrying the window and the client) in the
// engine's resources, so that Kovra::I() can create the client. The application calls it once
// after creating the engine.
void RegisterKovraTemplate(engine::Engine& engine);

class Kovra : public engine::Component {
public:
    class User;  // accounts/User.h
    using UserPtr = std::shared_ptr<User>;

    enum class GameMode { OnlineSave = 0, LocalSave = 1 };
    enum class LeaderboardMode { Today = 0, Last7Days = 1, Last30Days = 2, AllTime = 3 };

    // ---- static state (one per process) ------------------------------------------------------
    // The app's identifier at the portal (24 hexadecimal characters); empty until Initialize.
    static inline std::string AppId;
    static inline const std::string SdkVersion = "2.0.0";
    // Request headers of portal calls and of score-service calls; filled by Initialize.
    static inline net::Headers Headers;
    static inline net::Headers TallyonHeaders;
    // Counted calls in the last 300 seconds of game time, as of its last update.
    static inline std::int32_t ApiCallsCounter = 0;

    // ---- constants ---------------------------------------------------------------------------
    // Store keys; every one is followed directly by AppId.
    static constexpr const char* ApiPrefsKey = "KovraApi.";
    static constexpr const char* SessionPrefsKey = "KovraApi.SessionToken";
    static constexpr const char* SessionCookiePrefsKey = "KovraApi.SessionCookie";
    static constexpr const char* NicknamePrefsKey = "KovraApi.Nickname";
    static constexpr const char* EmailPrefsKey = "KovraApi.Email";
    static constexpr const char* PidPrefsKey = "KovraApi.Pid";
    static constexpr const char* BestScorePrefsKey = "KovraApi.BestScore";
    static constexpr const char* CurrentScorePrefsKey = "KovraApi.CurrentScore";
    static constexpr const char* KovraPointsPrefsKey = "KovraApi.KovraPoints";
    static constexpr const char* TrackerPrefsKey = "KovraApi.TrackerUUID";
    static constexpr const char* GamenamePrefsKey = "KovraApi.GameName";
    static constexpr int AutoLoginTimeoutSeconds = 5;
    static constexpr int HighscoresPerLeaderboardPage = 10;
    // The rate limiter: a warning above 75 counted calls, refusal from 150, over 300 seconds.
    static constexpr int ApiCallsWarningCount = 75;
    static constexpr int ApiCallsBlockCount = 150;
    static constexpr double ApiCallsWindowSeconds = 300;

    // The store key `prefix` + AppId.
    static std::string PrefsKey(std::string_view prefix);

    // ---- instance fields ---------------------------------------------------------------------
    engine::Handle<KovraGui> Gui;  // the window; set by the component template
    std::int32_t LeaderboardPage = 1;
    std::string LeaderboardTable;
    bool ReverseLeaderboard = false;
    bool TimerLeaderboard = false;
    bool IsSponsor = false;
    std::vector<double> _apiCountTimerList;  // game-clock times of the counted calls, oldest first
    GameMode CurrentMode = GameMode::OnlineSave;
    // Achievements earned by a guest, unlocked at the next login (kept in the store, see
    // GuestAchievements.h).
    GuestAchievementQueue GuestAchievements;
    LeaderboardMode LeaderboardModeValue = LeaderboardMode::AllTime;
    bool AllowDuplicateLeaderboardResults = false;

    // Pending close callbacks of the window and the error each will be handed (see CloseGui).
    ResultCallback<UserPtr> ClosedLoginRegister;
    std::exception_ptr LoginRegisterException;
    ErrorCallback ClosedProfile;
    std::exception_ptr ProfileException;
    std::function<void(const std::vector<Highscore>& highscores, std::exception_ptr error)> ClosedLeaderboard;
    std::exception_ptr LeaderboardException;
    ResultCallback<UserPtr> ClosedAutoLogin;
    std::exception_ptr AutoLoginException;
    ErrorCallback ClosedListAchievements;
    std::exception_ptr ListAchievementsException;
    ErrorCallback ClosedUserLevels;
    std::exception_ptr UserLevelsException;

    std::vector<Highscore> Highscores;
    std::vector<Highscore> BestScoreList;
    // The last list of user levels received (ListLevels).
    std::vector<PlayerLevel> UserLevels;

    // Reported by the host web page; empty where there is none.
    std::string RefererDomain;
    std::string DomainName;
    std::string UserAgent;
    std::string OSType;

    bool DisplayAutoLoginWindow() const { return m_displayAutoLoginWindow; }
    void SetDisplayAutoLoginWindow(bool display) { m_displayAutoLoginWindow = display; }

    // ---- properties --------------------------------------------------------------------------
    // User::Current.
    static UserPtr CurrentUser();
    // The portal's name of the app, stored under "KovraApi.GameName" + AppId (empty by default).
    static std::string GameName();
    static void SetGameName(std::string_view name);
    // The tracker's device id, stored under "KovraApi.TrackerUUID" + AppId (empty until issued).
    static std::string TrackerUuid();
    static void SetTrackerUuid(std::string_view uuid);

    // ---- singleton and initialisation ---------------------------------------------------------
    // The client. Finds one in the loaded scenes, or creates it from the packaged template
    // "Kovra" (named "KOVRA(Kovra)" and kept across scene loads). Throws ApiException "Kovra
    // Prefab not in a resources folder." when the template is missing, InvalidOperationException
    // when there is no engine.
    static Kovra& I();

    // Sets the app id, fills the headers, resets the current user (the session of an earlier run
    // is not kept) and starts the score service's handshake with the deployment's Tallyon
    // address. A second call with the same id only logs; with another id it throws a general
    // Exception and keeps the first. showPreloaderAd throws NotSupportedException on the desktop
    // (after the id is set).
    static void Initialize(const std::string& appId, bool showPreloaderAd = false);

    // Forgets the process-wide state (app id, headers, counter, current user, held instance,
    // the score service's session), as at process start. For tests and tools that run several
    // clients in one process.
    static void ResetProcessState();

    // ---- request pipeline ---------------------------------------------------------------------
    // The portal API's address of `path` ("api/user_data/login"), under the api_base setting.
    static std::string ApiUrl(std::string_view path);
    // A started POST of EncodeWwwData(jsonData) to `url` with Headers.
    static std::shared_ptr<net::WebRequest> GetWww(const Json& jsonData, const std::string& url);
    // The compact JSON text of `data`, members in the order they were added, as UTF-8.
    static std::string EncodeWwwData(const Json& data);

    // The result variant, a task: refused at once (no callback, the window closed) while the
    // rate limiter stands at 150 or more; otherwise waits for `request` once per frame, counts
    // the call and reads the reply:
    //   - a transport failure is a ServerException with the request's error text
    //     (HttpStatusException for an HTTP error status);
    //   - the reply text becomes the reply map (ParseData); a member "error" makes an
    //     ApiException of its text (with "key" as well, the parser still runs and its result is
    //     handed on); a non-empty "errors" object an ApiException "<member> <first problem>";
    //   - otherwise the parser's result is the result; whatever the parser throws becomes an
    //     ApiException (an ApiException it throws is kept).
    // An error goes to the window's ServerException or ApiException display. Then
    // callback(result, error) runs once; without a callback an error is raised from the task
    // (the engine logs it). Start it on this component: StartCoroutine(CR_ProcessAsync(...)).
    template <class T>
    engine::Task CR_ProcessAsync(std::shared_ptr<net::WebRequest> request, std::function<T(const Json&)> parser,
                                 ResultCallback<T> callback);
    // The error-only variant: the same, but the callback gets (error) only, the error is logged,
    // and with waitForReferrer the reply is held until the host page has reported its address
    // (never, on the desktop).
    engine::Task CR_ProcessAsync(std::shared_ptr<net::WebRequest> request, std::function<void(const Json&)> parser,
                                 ErrorCallback callback, bool waitForReferrer);

    // The TallyonException for a failed score-service reply ("<code>: <message>"), or null when
    // the reply reports success. Used by the leaderboard, achievement and level operations.
    static std::exception_ptr GenerateTallyonException(const PResponse& response);

    // Preconditions: InvalidOperationException with the client's messages.
    static void RequireAppId();
    static void RequireUserLoggedIn(bool yes);

    // ---- rate limiter --------------------------------------------------------------------------
    // Counts a call now; warns above 75 calls in the last 300 game seconds.
    void AddApiCount();
    // Refreshes the count and logs the refusal alert.
    void CheckApiCount();
    // The refusal of a call at the gate: CheckApiCount, the window made interactable and closed.
    void RefuseApiCall();

    // ---- text utilities -------------------------------------------------------------------------
    // Without the first and last character when `text` begins with a double quote. Throws
    // std::invalid_argument for an empty text or a lone quote.
    static std::string RemoveQuotes(std::string_view text);
    // A double quote added in front and at the end where the text has none.
    static std::string AddQuotes(std::string_view text);
    // True for a non-empty text of ASCII letters and digits only.
    static bool IsValidFieldString(std::string_view text);
    // `value` clamped to the range of a 32-bit integer (scores, ranks and points are kept as such).
    static std::int32_t ClampedInt32(std::int64_t value);
    // Throws ArgumentException "<name> must be 1 to <maxLength> printable ASCII characters."
    // unless `text` is that. Guards what the client sends: no service has to refuse it.
    static void RequirePrintableAscii(std::string_view name, std::string_view text, std::size_t maxLength);

    // ---- host web page bridge --------------------------------------------------------------------
    void GetUserAgent();
    void GetRefererDomain();
    void GetDomain();
    void GetOSDetails();
    std::string UserAgentCallback(std::string_view text);
    std::string RefererDomainCallback(std::string_view text);
    std::string OSDetailsCallback(std::string_view text);
    void SetTimeScale(std::string_view text);
    void SetAudio(std::string_view text);
    // Writes to the host page's console (nothing on the desktop).
    void Log(std::string_view text);

    // "KOVRA(Kovra) (Kovra)": the object's name and the type.
    std::string ToString() const;

    // ---- accounts (accounts/KovraAccounts.cpp) -------------------------------------------------
    // Login and registration. Refused (to the callback, or thrown without one) while a user is
    // logged in, without an app id, and for an e-mail, password or nickname that no service
    // could take (empty, over-long, not printable ASCII; ArgumentException naming it).
    //
    // While the window holds a pending login/registration (ClosedLoginRegister), the outcome goes
    // there and to the status line, and `callback` is not called. A direct call (nothing
    // pending) reports through `callback`: (user, null) once logged in, (null, error) otherwise.
    // Either way a successful login makes the reply's user current, asks the host page to set the
    // session cookie, notifies the parent page and unlocks the guest achievements; a registration
    // reply without a session is followed by a login with the same e-mail and password.
    void Login(const std::string& email, const std::string& password, ResultCallback<UserPtr> callback);
    void Register(const std::string& email, const std::string& password, const std::string& nickname,
                  ResultCallback<UserPtr> callback);
    // The user of a login, registration or auto-login reply: the "user" (else "data") member, an
    // object or its JSON text, matched to the record by member name whatever its letter case;
    // "sessionKey" and "sessionCookie" of the reply override the session. Throws
    // MalformedReplyException for a reply without a user record.
    static UserPtr SetUser(const Json& reply);
    // What follows a login or registration reply (see Login).
    void LoginAndRegisterGuiCallback(UserPtr user, std::exception_ptr error, ResultCallback<UserPtr> callback);
    // Asks the host page to load the portal's auto-login script for the current user's session
    // cookie (no effect on the desktop).
    void SetSessionCookie(ResultCallback<UserPtr> callback);
    // The address of the portal's auto-login script for `sessionCookie`, every query value
    // percent-encoded.
    static std::string AutoLoginAddress(std::string_view sessionCookie);
    // Runs SilentSponserLogin 1.2 seconds later.
    void InvokeSilentSponser();
    // Asks the host page to tell its parent window "kovraSilentLogin".
    void SilentSponserLogin();
    // Automatic login needs a host web page: on the desktop a NotSupportedException
    // "AutoLogin only works on WebGL && WebPlayer." (to the callback, or thrown).
    void AutoLogin(ResultCallback<UserPtr> callback, std::optional<bool> displayAutoLoginWindow = std::nullopt);
    // The host page's answer to the auto-login script (a user reply as JSON text).
    void AutoLoginResult(std::string_view text);
    UserPtr AutoLoginParser(const Json& reply);
    void AutoLoginRequestCallback(UserPtr user, std::exception_ptr error);
    // Five seconds later, a still shown auto-login screen gets TimeoutException "AutoLogin timed out.".
    engine::Task CR_AutoLoginTimeout();
    // Logs the user out (the session is forgotten and saved). The callback hears only of a
    // failure, such as no user being logged in.
    void Logout(ErrorCallback callback);
    // Logged in: the five texts emptied. Always: the three scores 0, the window's password field
    // emptied, the user saved.
    void ResetUser();
    // The user's portal points into KovraPoints. Completes only once a host page has reported its
    // address (never on the desktop).
    void GetKovraPoints(ErrorCallback callback);

    // ---- user data (data/KovraData.h) -----------------------------------------------------------
    // Values of the logged-in user, stored on the portal as JSON text. Each needs a logged-in
    // user and a key of 1 to 128 printable ASCII characters; failures before sending go to the
    // callback with the result given below, or are thrown without one.
    // Get: (key, value); the key as the reply gives it. T = std::string is the stored text
    // without its quotes; other types are read from the JSON text.
    template <class T>
    void Get(const std::string& key, ResultCallback<std::pair<std::string, T>> callback);
    // Post: (value) once the portal answers ok. Nothing at all in LocalSave mode.
    template <class T>
    void Post(const std::string& key, const T& value, ResultCallback<T> callback);
    void DeleteKey(const std::string& key, ResultCallback<std::string> callback);
    void DeleteAllProgress(ResultCallback<std::string> callback);

    // ---- leaderboards (leaderboards/KovraLeaderboards.cpp) ----------------------------------------
    using LeaderboardCallback = std::function<void(const std::vector<Highscore>& highscores, std::exception_ptr error)>;
    // Table names "highscores", "default", "Default" and the empty text all mean "highscores".
    static std::string LeaderboardTableName(std::string_view table);
    // Stores the score as CurrentScore; logged in, posts it to the table (best score kept per
    // player) and calls back (score, error). Logged out nothing is sent and no callback runs.
    void PostHighscore(std::int32_t score, const std::string& leaderboardTable, ResultCallback<std::int64_t> callback);
    void PostHighscore(std::int32_t score, ResultCallback<std::int64_t> callback);
    // PostHighscore that reports a missing login to the callback.
    void SubmitScore(std::int32_t score, const std::string& leaderboardTable, ResultCallback<std::int64_t> callback);
    // Posts the score (after the window's login when logged out) and shows the table.
    void SubmitHighScore(std::int32_t highscore, const std::string& leaderboardTable);
    // Reads a page of the table into Highscores and shows the leaderboard screen; the callback
    // (kept as ClosedLeaderboard) is called when that screen closes. Without a page number the
    // first page is read, and, logged in, the player's best score and rank as well.
    void Leaderboard(const std::string& leaderboardTable, LeaderboardCallback callback,
                     std::optional<std::int32_t> pageNumber = std::nullopt,
                     std::optional<LeaderboardMode> mode = std::nullopt,
                     std::optional<bool> allowDuplicateResults = std::nullopt);
    void Leaderboard(LeaderboardCallback callback, std::optional<std::int32_t> pageNumber = std::nullopt,
                     std::optional<LeaderboardMode> mode = std::nullopt,
                     std::optional<bool> allowDuplicateResults = std::nullopt);
    // Reads the shown table again with the current page and period; only while the leaderboard
    // screen is active (InvalidOperationException otherwise).
    void RefreshLeaderboard();
    // The player's own entry into BestScoreList, BestScore and Rank (0 when there is none).
    void GetBestScore(const std::string& leaderboardTable, ErrorCallback callback);
    void GetBestScore(ErrorCallback callback);
    // "today", "last7days", "last30days", "alltime".
    static std::string LeaderboardModeName(LeaderboardMode mode);

    // ---- achievements (achievements/KovraAchievements.cpp) ---------------------------------------
    // Opens the achievement list: the current user's Achievements are cleared, the list screen is
    // entered, and the service's list (with the logged-in player's unlocks) replaces them and goes
    // to the screen. A failed list shows the connection message. The callback (error) runs when
    // the window closes. Without an app id the error goes to the callback, or is thrown.
    void ListAchievements(ErrorCallback callback);
    // Logged in: unlocks the achievement for the user at the service and calls back once with
    // the service's answer (a TallyonException on failure). A guest: queues name -> key (the
    // first key of a name stays) for the next login; no callback. A failure while building or
    // sending goes to the callback, or is thrown without one.
    void UnlockAchievement(const AchievementUnlocker& achievementUnlocker, ErrorCallback callback = nullptr);
    void UnlockAchievement(const std::string& name, const std::string& key, ErrorCallback callback = nullptr) {
        UnlockAchievement(AchievementUnlocker(name, key), std::move(callback));
    }
    // Unlocks every queued guest achievement for the logged-in user and empties the queue
    // (accounts/KovraAccounts.cpp).
    void UnlockGuestAchievements();

    // ---- user levels (userlevels/KovraUserLevels.cpp) ---------------------------------------------
    using LevelCallback = std::function<void(const std::optional<PlayerLevel>& level, std::exception_ptr error)>;
    using RateCallback = std::function<void(const PlayerLevel& level, std::int32_t rating, std::exception_ptr error)>;
    // Clears UserLevels, enters the user-level screen and lists the levels into UserLevels; the
    // callback hears the list's error (or none) when the window closes.
    void ListLevels(ErrorCallback callback);
    // Stores a level of the logged-in user: (stored level, error). Refused before sending, with
    // no level, without a login and for data over MaxLevelDataBytes as the request writes it.
    void SaveLevel(const std::string& levelName, const std::string& objectData, LevelCallback callback);
    // Loads the level with the given level's levelid; needs a logged-in user.
    void LoadLevel(const PlayerLevel& level, LevelCallback callback);
    // Rates the level 1 to 10 (no login needed). A rating outside 0 to 10 fails with
    // ArgumentOutOfRangeException "Rating must be out of ten!"; 0 is refused by the section
    // (a TallyonException "401: ").
    void RateLevel(const PlayerLevel& level, std::int32_t rating, RateCallback callback);
    // The most a level's data may take in a request, as the JSON writer writes it (a non-ASCII
    // character there takes six bytes): what the service stores.
    static constexpr std::size_t MaxLevelDataBytes = 60 * 1024;

    // ---- branding and portal links (branding/KovraBranding.cpp) ------------------------------------
    // The portal's menu logo, the platform's logo and the more-games link, in the system browser
    // (the first form) or as an outbound link (the _OnMouseDown form, see DomInjection).
    void MarloLogoClicked();
    void MarloLogoClicked_OnMouseDown();
    void KovraLogoClick();
    void KovraLogoClick_OnMouseDown();
    void MoreGamesClick();
    void MoreGamesClick_OnMouseDown();
    // An outbound link: an address on neither the portal's nor the platform's domain becomes the
    // portal's home. It opens (a web page would open a new tab; the desktop opens the browser)
    // and the tracker hears "MARLO_OBL" (or "KOVRA_OBL" for the platform) with DomainName.
    void DomInjection(const std::string& url);
    // The same after the page's confirmation box with `customMessage` (the desktop has none).
    void DomInjection(const std::string& customMessage, const std::string& url);
    // The address an outbound link opens, and its tracker event's name.
    static std::string OutboundLink(const std::string& url, std::string& eventName);

    // ---- window operations (window/KovraWindow.cpp) --------------------------------------------
    // Opening a screen. Each enters its screen from any state (the previous screen's exit runs)
    // and sets the pending close callback it names; a failed requirement leaves the screen as it
    // is and goes to the callback, or is thrown without one.
    // Profile screen; requires a logged-in user. ClosedProfile = callback.
    void Profile(ErrorCallback callback);
    // Diagnostics screen; the callback only hears of an error.
    void SecretWindow(ErrorCallback callback);
    // The leaderboard read and screen, except that the callback only hears of an error raised
    // before the request is sent (it is not kept as ClosedLeaderboard), and that the name
    // "highscores" keeps the current table.
    void ShowLeaderboard(const std::string& leaderboardTable, ErrorCallback callback,
                         std::optional<std::int32_t> pageNumber = std::nullopt,
                         std::optional<LeaderboardMode> mode = std::nullopt,
                         std::optional<bool> allowDuplicateResults = std::nullopt);
    // ShowLeaderboard with the current table, page and mode. Throws InvalidOperationException
    // unless the leaderboard screen is active.
    void RefreshShowLeaderboard();

    // Open the login (LoginRegister, Login) or registration screen. Need a logged-out user; the
    // callback hears (error) once the window closes.
    void LoginRegister(ErrorCallback callback);
    void Login(ErrorCallback callback);
    void Register(ErrorCallback callback);
    // True while the window is drawn (any state but its closed state).
    bool IsShowingGui() const;
    // Hands every pending close callback its result and error once, then closes the window.
    void CloseGui();
    void CloseLoginRegisterGui();
    void CloseProfileGui();
    void CloseAutoLoginGui();
    void CloseLeaderboardGui();
    void CloseListAchievementsGui();
    void CloseUserLevelsGui();

    // ---- engine hooks ------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnApplicationQuit() override;

private:
    // The reply map of a reply text: a text beginning with "{" is read as a JSON object; one
    // beginning with "kovra" is a script-callback wrapper ("kovra_autologin(" ... ")") around
    // one; anything else becomes {"status": the text read as JSON, or the text itself}. Throws
    // MalformedReplyException for an object or wrapper that does not read.
    static Json ParseData(std::string_view text);
    // Reads a finished request as steps 4 and 5 of the pipeline do; `runParser` runs the
    // caller's parser. Returns the call's error (null on success).
    static std::exception_ptr ReadReply(const net::WebRequest& request, const std::function<void(const Json&)>& runParser,
                                        bool resultVariant);
    // Hands the error to the window's ServerException or ApiException handler.
    void ReportToWindow(const std::exception_ptr& error);
    void DropOldApiCounts();
    // Makes the window (when there is one) interactable or not.
    void SetInteractable(bool interactable);
    // The request of a login or registration and what follows its reply.
    void SendAccountRequest(const std::string& path, const Json& body, std::string password, bool registration,
                            ResultCallback<UserPtr> callback);
    void AfterAccountReply(UserPtr user, std::exception_ptr error, const std::string& password, bool registration,
                           const ResultCallback<UserPtr>& callback);
    // The order rule of leaderboards: a timer table ranks lower scores first.
    void ApplyLeaderboardOrder();
    void PostHighscoreTo(std::int32_t score, const std::string& table, ResultCallback<std::int64_t> callback);
    void ListLeaderboard();
    void ReadBestScore(const std::string& table, ErrorCallback callback);
    // Sends a user-data request and reads its reply with `parser` (result variant).
    template <class T>
    void SendDataRequest(const std::string& path, Json body, std::function<T(const Json&)> parser,
                         ResultCallback<T> callback);

    bool m_displayAutoLoginWindow = false;
};

// ---- template implementation -------------------------------------------------------------------

template <class T>
engine::Task Kovra::CR_ProcessAsync(std::shared_ptr<net::WebRequest> request, std::function<T(const Json&)> parser,
                                    ResultCallback<T> callback) {
    if (ApiCallsCounter >= ApiCallsBlockCount) {
        RefuseApiCall();
        co_return;
    }
    // Awaiters that own state are named: GCC 12 destroys a temporary awaiter twice.
    engine::WaitUntil untilDone{[request] { return !request || request->isDone(); }};
    co_await untilDone;
    AddApiCount();
    T result{};
    std::exception_ptr error;
    if (!request) {
        error = std::make_exception_ptr(ServerException("No request was made."));
    } else {
        error = ReadReply(
            *request, [&](const Json& map) { result = parser ? parser(map) : T{}; }, true);
    }
    if (error) ReportToWindow(error);
    if (callback) {
        callback(std::move(result), error);
    } else if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace portal
