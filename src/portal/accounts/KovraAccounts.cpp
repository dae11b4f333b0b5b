// The account operations of the Kovra client: login and registration, the session that follows,
// automatic login pieces, logout and reset, and the portal points.

#include <algorithm>
#include <cctype>

#include "platform/engine/Log.h"
#include "platform/net/WebClient.h"
#include "portal/accounts/User.h"
#include "portal/achievements/AchievementUnlocker.h"
#include "portal/core/Kovra.h"
#include "portal/tracker/KovraTracker.h"
#include "portal/window/KovraGui.h"
#include "portal/window/Screens.h"

namespace portal {

namespace {

// Longest texts sent: an e-mail address as the mail standards bound it; the others generous.
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxPassword = 256;
constexpr std::size_t kMaxNickname = 64;
constexpr float kSilentSponsorDelaySeconds = 1.2f;

// A reply member as text: a string as it is, a number or other value as its JSON text.
std::string TextOf(const Json& value) {
    // A string is returned without its JSON quotes. Other values keep their JSON spelling, so 42
    // gives "42" and true gives "true", while null becomes empty text and not the word "null".
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return services::WriteJson(value);
}

// The length test must come first: std::equal reads as many characters from b as a holds, and
// would run past a shorter b. The casts keep negative char values away from std::tolower, for
// which they are undefined.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Copies the members of a user object that the record has, whatever their letter case.
void ReadUserRecord(const Json& object, Kovra::User& user) {
    // Members with other names are skipped, and fields the object lacks keep what the user already
    // held. When two names differ only in case, such as "email" and "Email", the one met later
    // wins.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& name = it.key();
        if (SameLetters(name, "Nickname")) {
            user.Nickname = TextOf(it.value());
        } else if (SameLetters(name, "Email")) {
            user.Email = TextOf(it.value());
        } else if (SameLetters(name, "Pid")) {
            user.Pid = TextOf(it.value());
        } else if (SameLetters(name, "SessionToken")) {
            user.SessionToken = TextOf(it.value());
        } else if (SameLetters(name, "SessionCookie")) {
            // A Rank that is not a whole number falls through every branch and leaves the field as
            // it was, unlike the text fields, which accept any JSON value through TextOf.
            user.SessionCookie = TextOf(it.value());
        } else if (SameLetters(name, "Rank") && it.value().is_number_integer()) {
            user.Rank = Kovra::ClampedInt32(it.value().get<std::int64_t>());
        }
    }
}

// A value as the query part of an address carries it.
std::string PercentEncoded(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // Unsigned, so that b >> 4 stays within 0 to 15 and can index hex; a negative char would
        // not. A space (0x20) becomes "%20" and '@' (0x40) becomes "%40". Multi-byte characters
        // are escaped byte by byte.
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

// Reports an error to the callback with an empty result, or throws it on when there is no
// callback. A caller that passes none must therefore be ready for the exception to come out of the
// method it called.
template <class T>
void Fail(const ResultCallback<T>& callback, std::exception_ptr error) {
    if (!callback) std::rethrow_exception(error);
    callback(T{}, error);
}

void Fail(const ErrorCallback& callback, std::exception_ptr error) {
    if (!callback) std::rethrow_exception(error);
    callback(error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Login and registration

void Kovra::Login(const std::string& email, const std::string& password, ResultCallback<UserPtr> callback) {
    // Set only once SetInteractable(false) has run, so the catch block undoes exactly what this
    // call did. A refusal by either of the first two checks leaves the window's state alone.
    bool waiting = false;  // the window made non-interactable for this request
    try {
        RequireUserLoggedIn(false);
        RequireAppId();
        SetInteractable(false);
        waiting = true;
        RequirePrintableAscii("The e-mail", email, kMaxEmail);
        RequirePrintableAscii("The password", password, kMaxPassword);
        Json body = Json::object();
        body["app_id"] = AppId;
        body["login"] = email;
        body["password"] = password;
        // The false marks this as a login, for which a reply without a session is an error in
        // AfterAccountReply. The callback is passed as a copy, so the catch block can still use it
        // if the request cannot be started.
        SendAccountRequest("api/user_data/login", body, password, false, callback);
    } catch (...) {
        if (waiting) SetInteractable(true);
        Fail(callback, std::current_exception());
    }
}

void Kovra::Register(const std::string& email, const std::string& password, const std::string& nickname,
                     ResultCallback<UserPtr> callback) {
    bool waiting = false;
    try {
        RequireUserLoggedIn(false);
        SetInteractable(false);
        waiting = true;
        RequireAppId();
        RequirePrintableAscii("The e-mail", email, kMaxEmail);
        RequirePrintableAscii("The password", password, kMaxPassword);
        RequirePrintableAscii("The nickname", nickname, kMaxNickname);
        Json body = Json::object();
        body["app_id"] = AppId;
        body["email"] = email;
        body["nickname"] = nickname;
        body["password"] = password;
        // The true lets a reply without a session pass: AfterAccountReply then logs in with the
        // e-mail from the reply and the password given here.
        SendAccountRequest("api/user_data/register", body, password, true, callback);
    } catch (...) {
        // A refused request leaves no window waiting for it.
        if (waiting) SetInteractable(true);
        Fail(callback, std::current_exception());
    }
}

// Posts the body and hands the reply to AfterAccountReply. The password travels along in the
// completion callback because a registration may need it for the login that follows, when the
// arguments of the first call are long gone.
void Kovra::SendAccountRequest(const std::string& path, const Json& body, std::string password, bool registration,
                               ResultCallback<UserPtr> callback) {
    // Parsing only builds a User. User::Current changes later, in AfterAccountReply, so a reply
    // that cannot be parsed leaves the current user in place.
    std::function<UserPtr(const Json&)> parser = [](const Json& reply) { return SetUser(reply); };
    StartCoroutine(CR_ProcessAsync<UserPtr>(
        GetWww(body, ApiUrl(path)), std::move(parser),
        [this, password = std::move(password), registration, callback = std::move(callback)](UserPtr user,
                                                                                            std::exception_ptr error) {
            AfterAccountReply(std::move(user), error, password, registration, callback);
        }));
}

// Turns a reply into a new User without making it current; callers decide that. The record is
// looked for under "user" first and under "data" only when "user" is absent. A "user" member of
// the wrong kind throws and does not fall back to "data".
Kovra::UserPtr Kovra::SetUser(const Json& reply) {
    const Json* record = nullptr;
    if (auto user = reply.find("user"); user != reply.end())
        record = &*user;
    else if (auto data = reply.find("data"); data != reply.end())
        record = &*data;
    if (!record) throw MalformedReplyException("The reply holds no user record (\"user\" or \"data\").");
    Json object;
    // The record may arrive as an object or as a string that itself holds JSON text, which needs a
    // second parse.
    if (record->is_string()) {
        auto parsed = services::ParseJson(record->get<std::string>());
        if (!parsed.ok() || !parsed.value->is_object())
            throw MalformedReplyException("The reply's user record is not a JSON object.");
        object = std::move(*parsed.value);
    } else if (record->is_object()) {
        object = *record;
    } else {
        throw MalformedReplyException("The reply's user record is not a JSON object.");
    }
    auto user = std::make_shared<User>();
    ReadUserRecord(object, *user);
    // Read after the record so that the reply's own session members take precedence: a
    // SessionToken of "a" in the record and a sessionKey of "b" give "b". A null sessionKey
    // empties the token, which makes the user count as logged out.
    if (auto key = reply.find("sessionKey"); key != reply.end()) user->SessionToken = TextOf(*key);
    if (auto cookie = reply.find("sessionCookie"); cookie != reply.end()) user->SessionCookie = TextOf(*cookie);
    return user;
}

// Takes the password from the window's field, empty when there is no window, and passes
// registration as true, so a reply without a session leads to a login attempt and not to an error.
void Kovra::LoginAndRegisterGuiCallback(UserPtr user, std::exception_ptr error, ResultCallback<UserPtr> callback) {
    const KovraGui* gui = Gui.get();
    AfterAccountReply(std::move(user), error, gui ? gui->PasswordField : std::string(), true, callback);
}

// Finishes a login or registration, for the window or for a direct caller. A registration without
// a session passes through here twice: the first reply sends a login and returns, and that login's
// reply arrives with registration false. It then either holds a session or ends in an error, so
// there is at most one follow-up login.
void Kovra::AfterAccountReply(UserPtr user, std::exception_ptr error, const std::string& password, bool registration,
                              const ResultCallback<UserPtr>& callback) {
    // A set ClosedLoginRegister means that the window is waiting for the outcome. Results then go
    // through LoginRegisterException and the window's state, and the callback given here is not
    // called.
    const bool windowPending = static_cast<bool>(ClosedLoginRegister);
    // Assigned on success too, where error is null, so the message of an earlier failed attempt
    // does not remain.
    if (windowPending) LoginRegisterException = error;
    if (!error && !User::LoggedIn(user.get()) && !registration) {
        // A login must open a session; asking again would only repeat the same answer.
        error = std::make_exception_ptr(ApiException("The login reply carries no session."));
        if (windowPending) LoginRegisterException = error;
        if (KovraGui* gui = Gui.get()) gui->ApiException(error);
    }
    if (error) {
        // The window (when it waits) stays open and shows the error; a direct call hears of it.
        if (!windowPending && callback) callback(nullptr, error);
        return;
    }
    // Must precede the session test: LoggedIn() without an argument looks at Current, and the
    // follow-up login takes its e-mail from there. Until that login succeeds, Current is a user
    // without a session.
    User::Current = user;
    if (!User::LoggedIn()) {
        // A registration without a session: log in with what was registered.
        SetInteractable(true);
        try {
            RequireAppId();
            SetInteractable(false);
            Json body = Json::object();
            body["app_id"] = AppId;
            body["login"] = User::Current->Email;
            body["password"] = password;
            // Calls SendAccountRequest directly and not Login, which keeps the original callback
            // and passes false for registration, the value that stops a further round.
            SendAccountRequest("api/user_data/login", body, password, false, callback);
        } catch (...) {
            if (windowPending) LoginRegisterException = std::current_exception();
            if (!windowPending && callback) callback(nullptr, std::current_exception());
        }
        return;
    }
    KovraGui* gui = Gui.get();
    // Reached only with a session, so a registration that needed a follow-up login is counted as
    // "reg" once, at the end. A login, or a direct call outside the register screen, does the same
    // steps without the statistic. A waiting window in any other state skips them.
    if (gui && gui->Cfsm.IsActive<RegisterState>()) {
        KovraTracker::SendTrackerStats("reg");
        SetSessionCookie(nullptr);
        InvokeSilentSponser();
    } else if ((gui && gui->Cfsm.IsActive<LoginState>()) || !windowPending) {
        SetSessionCookie(nullptr);
        InvokeSilentSponser();
    }
    UnlockGuestAchievements();
    if (windowPending) {
        if (gui) {
            gui->SetStatusTextColor(KovraGui::StatusGrey);
            gui->StatusText = "Login successful.";
            gui->Interactable = true;
        }
        CloseLoginRegisterGui();
        if (gui) gui->Cfsm.SetState<ClosingState>();
    } else {
        // The window saves the user when its screen closes; a direct call saves it here.
        User::Current->SaveLocally();
        SetInteractable(true);
        if (callback) callback(User::Current, nullptr);
    }
}

void Kovra::UnlockGuestAchievements() {
    if (GuestAchievements.empty()) return;
    // Taken out first: an unlock that fails is not queued again by this pass.
    const auto queued = std::move(GuestAchievements);
    // A moved-from container is only guaranteed to be valid, not empty, so it is cleared
    // explicitly. The loop runs over the local copy, and entries queued during an unlock cannot
    // disturb it.
    GuestAchievements.clear();
    for (const auto& [name, key] : queued) UnlockAchievement(AchievementUnlocker(name, key));
}

// ---------------------------------------------------------------------------------------------
// Session cookie and parent-page notice

std::string Kovra::AutoLoginAddress(std::string_view sessionCookie) {
    // Both values are encoded because a raw '&' or '=' would be read as the start of another
    // parameter: a cookie "a=b&c" is sent as "a%3Db%26c".
    return ApiUrl("api/user_data/autologin") + "?callback=kovra_autologin&app_id=" + PercentEncoded(AppId) +
           "&sessionCookie=" + PercentEncoded(sessionCookie);
}

void Kovra::SetSessionCookie(ResultCallback<UserPtr> callback) {
    try {
        const std::string cookie = User::Current ? User::Current->SessionCookie : std::string();
        // The page would load this address as a script; the desktop game has no page to ask.
        (void)AutoLoginAddress(cookie);
    } catch (...) {
        Fail(callback, std::current_exception());
    }
}

void Kovra::InvokeSilentSponser() {
    // The lambda holds this, so the object has to be alive when the delay ends.
    Invoke([this] { SilentSponserLogin(); }, kSilentSponsorDelaySeconds);
}

// The parent page would be sent "kovraSilentLogin"; the desktop game runs in no page.
void Kovra::SilentSponserLogin() {}

// ---------------------------------------------------------------------------------------------
// Automatic login

void Kovra::AutoLogin(ResultCallback<UserPtr> callback, std::optional<bool> displayAutoLoginWindow) {
    // An absent value leaves the display setting unchanged. The call itself then always fails with
    // NotSupportedException, which is thrown to the caller when the callback is empty.
    if (displayAutoLoginWindow) SetDisplayAutoLoginWindow(*displayAutoLoginWindow);
    Fail(callback, std::make_exception_ptr(NotSupportedException("AutoLogin only works on WebGL && WebPlayer.")));
}

void Kovra::AutoLoginResult(std::string_view text) {
    // Only parsing is inside the try. The success report comes after it, so an exception thrown
    // while reporting success is not caught here and reported a second time as a failure.
    try {
        auto parsed = services::ParseJson(text);
        if (!parsed.ok() || !parsed.value->is_object())
            throw MalformedReplyException("The auto-login answer is not a JSON object.");
        AutoLoginParser(*parsed.value);
    } catch (...) {
        AutoLoginRequestCallback(nullptr, std::current_exception());
        return;
    }
    AutoLoginRequestCallback(nullptr, nullptr);
}

// Replaces and saves the current user only when the reply carries a session. Otherwise the
// previous user stays, and the returned pointer is that user, or null if there was none.
Kovra::UserPtr Kovra::AutoLoginParser(const Json& reply) {
    UserPtr user = SetUser(reply);
    if (User::LoggedIn(user.get())) {
        User::Current = SetUser(reply);
        User::Current->SaveLocally();
    }
    return User::Current;
}

void Kovra::AutoLoginRequestCallback(UserPtr, std::exception_ptr error) {
    InvokeSilentSponser();
    // With no window waiting for automatic login there is nothing to show or close, and the error
    // is not kept.
    if (!ClosedAutoLogin) return;
    AutoLoginException = error;
    KovraGui* gui = Gui.get();
    if (error) {
        ReportToWindow(error);
    } else if (gui) {
        gui->SetStatusTextColor(KovraGui::StatusGrey);
        gui->StatusText = "Logged in!";
    }
    // A window still on the automatic login screen leaves through ClosingState; from any other
    // state, or with no window, CloseAutoLoginGui is called directly.
    if (gui && gui->Cfsm.IsActive<AutoLoginState>())
        gui->Cfsm.SetState<ClosingState>();
    else
        CloseAutoLoginGui();
}

// The window and its state are looked up after the wait, not before. If an answer has already
// moved the window off the automatic login screen, the timer does nothing and no second outcome is
// reported.
engine::Task Kovra::CR_AutoLoginTimeout() {
    co_await engine::WaitForSeconds{static_cast<float>(AutoLoginTimeoutSeconds)};
    const KovraGui* gui = Gui.get();
    if (gui && gui->Cfsm.IsActive<AutoLoginState>())
        AutoLoginRequestCallback(nullptr, std::make_exception_ptr(TimeoutException("AutoLogin timed out.")));
}

// ---------------------------------------------------------------------------------------------
// Logout, reset and points

void Kovra::Logout(ErrorCallback callback) {
    engine::Log::Info("KOVRA(Kovra) clearing logged-in user's cache");
    try {
        RequireUserLoggedIn(true);
    } catch (...) {
        Fail(callback, std::current_exception());
        return;
    }
    // The record is emptied in place, so User::Current stays non-null but no longer counts as
    // logged in. Code that tests only the pointer would take it for a session.
    ResetUser();
    if (User::Current) User::Current->SaveLocally();
    if (KovraGui* gui = Gui.get()) {
        gui->SetStatusTextColor(KovraGui::StatusGrey);
        gui->StatusText = "Logged out.";
    }
}

// The text fields are cleared only for a user with a session, but the scores and points are zeroed
// even when there is no user at all. SaveLocally comes last so that the emptied fields reach the
// store.
void Kovra::ResetUser() {
    User* user = User::Current.get();
    if (User::LoggedIn(user)) {
        user->SessionToken.clear();
        user->SessionCookie.clear();
        user->Nickname.clear();
        user->Email.clear();
        user->Pid.clear();
    }
    User::SetCurrentScore(0);
    User::SetBestScore(0);
    User::SetKovraPoints(0);
    if (KovraGui* gui = Gui.get()) gui->PasswordField.clear();
    if (user) user->SaveLocally();
}

void Kovra::GetKovraPoints(ErrorCallback callback) {
    try {
        RequireUserLoggedIn(true);
        const std::string& pid = User::Current->Pid;
        RequirePrintableAscii("The player id", pid, 128);
        auto request =
            net::WebClient::Shared().Get(ApiUrl("api/v1/json/points/total/") + PercentEncoded(pid), Headers);
        std::function<void(const Json&)> parser = [](const Json& reply) {
            // Only a whole number is accepted: 120 is stored, while 12.5, "120" or a missing
            // member throws and leaves the stored points as they were.
            auto points = reply.find("points");
            if (points == reply.end() || !points->is_number_integer())
                throw MalformedReplyException("The points reply holds no whole number \"points\".");
            User::SetKovraPoints(ClampedInt32(points->get<std::int64_t>()));
        };
        StartCoroutine(CR_ProcessAsync(std::move(request), std::move(parser), std::move(callback), true));
    } catch (...) {
        Fail(callback, std::current_exception());
    }
}

}  // namespace portal
