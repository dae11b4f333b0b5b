/*
 * Runs the portal commands of the command line and supplies the session and download helpers that
 * go with them. A command checks its words, opens the save in a CommandRun, starts the portal
 * client with StartPortal, then sends a request and ticks a headless engine until the callback has
 * set a flag. The session is kept in PlayerPrefs, so a store has to be in use there before one is
 * read or written. The commands return 2 for bad arguments or a save that cannot be opened, 1 when
 * the portal part fails and 0 on success.
 */
#include "app/PortalCommands.h"

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "content/UserLevel.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Files.h"
#include "platform/engine/Log.h"
#include "platform/net/WebClient.h"
#include "platform/services/Settings.h"
#include "platform/services/WebPoll.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/accounts/User.h"
#include "portal/achievements/PAchievements.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/userlevels/PPlayerLevels.h"

namespace app {

namespace {

using portal::Kovra;
using storage::PlayerPrefs;

// Real seconds for each wait, not for a whole command: a login waits for the handshake, for its
// answer and for the guest achievements, so it can take up to about 60.
constexpr double kReplySeconds = 20;

// The app id is part of each key, so sessions for different app ids can lie in one save side by
// side.
std::string Key(const char* prefix) { return std::string(prefix) + services::Settings::Current().kovraAppId; }

// A one-command run: a headless engine over the player's save.
struct CommandRun {
    // PlayerPrefs keeps a bare pointer to this store, so it must live until the destructor has
    // cleared that pointer.
    std::unique_ptr<storage::KeyValueStore> store;
    std::unique_ptr<engine::Engine> engine;

    // The engine goes first, while the prefs still have an open store, then the client's
    // process-wide state. The prefs let go last, before the store member itself is destroyed. This
    // also runs after a failed Open, when both pointers are still null.
    ~CommandRun() {
        engine.reset();
        Kovra::ResetProcessState();
        PlayerPrefs::Use(nullptr);
    }
    // Opens the save; false with a message on `err`.
    bool Open(const std::optional<std::string>& prefsFile, const char* who, std::ostream& err) {
        // The client's log lines are for the game's log; a command says what matters itself.
        engine::Log::SetStderrEnabled(false);
        try {
            store = std::make_unique<storage::KeyValueStore>(prefsFile ? std::filesystem::path(*prefsFile)
                                                                       : storage::DefaultPrefsPath());
        } catch (const storage::StoreError& e) {
            err << who << e.what() << "\n";
            return false;
        }
        // The prefs get their store before the engine is made, so nothing that runs in the engine
        // finds them without one.
        PlayerPrefs::Use(store.get());
        engine = std::make_unique<engine::Engine>();
        engine->SetHeadless(true);
        portal::RegisterKovraTemplate(*engine);
        return true;
    }
};

// Options shared by the commands: --prefs FILE (and the ones a command names), the rest in order.
struct Words {
    std::optional<std::string> prefsFile;
    std::optional<std::string> email;
    std::optional<std::string> name;
    // Words without a leading "--", in the order given, wherever options stand between them. For
    // `ravik levels` the first is the verb.
    std::vector<std::string> positional;
};

// A word starting with "--" must be in `options` and takes the next word as its value, whatever
// that looks like. Everything else is positional, so the "-5" in "rate ID -5" gets as far as the
// rating's range check. When an option is repeated, the last value stays.
std::optional<Words> ReadWords(const std::vector<std::string>& args, const std::vector<std::string>& options,
                               std::string& error) {
    Words w;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) {
            w.positional.push_back(a);
            continue;
        }
        if (std::find(options.begin(), options.end(), a) == options.end()) {
            error = "unknown option '" + a + "' (see ravik --help)";
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = "option " + a + " needs a value";
            return std::nullopt;
        }
        // A listed option that is neither --prefs nor --email is stored as the name, so a fourth
        // option needs a field and a branch of its own here.
        const std::string& v = args[++i];
        (a == "--prefs" ? w.prefsFile : a == "--email" ? w.email : w.name) = v;
    }
    return w;
}

// A line of the terminal; with `hidden`, typed without echo when the input is a terminal.
std::string ReadLine(std::istream& in, std::ostream& prompt, const std::string& text, bool hidden) {
    // Both tests matter: another stream passed as `in` must not touch the terminal, and piped
    // input is read without a prompt.
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    if (terminal) prompt << text << std::flush;
    termios saved{};
    // `saved` holds real settings only if tcgetattr succeeded, so `quiet` also decides whether
    // they are put back below.
    const bool quiet = hidden && terminal && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios noEcho = saved;
        noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops what was typed but not yet read, so keys pressed before the prompt do
        // not end up in the hidden line.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &noEcho);
    }
    std::string line;
    std::getline(in, line);
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the cursor is still on the prompt's line.
        prompt << "\n";
    }
    // Input with CRLF line ends leaves a carriage return, which would otherwise become part of the
    // e-mail or password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Waits for what a request's callback sets; false (with a message) when it does not come.
bool AwaitReply(engine::Engine& e, const std::function<bool()>& done, const char* who, std::ostream& err) {
    if (RunFramesUntil(e, done, kReplySeconds)) return true;
    err << who << "no answer from the portal service at " << services::Settings::Current().tallyonHost << "\n";
    return false;
}

// The portal started with the save's session; a message and false without a login.
bool StartLoggedIn(CommandRun& run, const char* who, std::ostream& err) {
    std::string error;
    // The save must already be open, since the session is read from PlayerPrefs here.
    if (!StartPortal(*run.engine, ReadStoredSession(), error)) {
        err << who << error << "\n";
        return false;
    }
    // StartPortal also succeeds for a guest, so the login needs this test of its own.
    if (!Kovra::User::LoggedIn()) {
        err << who << "not logged in to the portal; run ravik login first\n";
        return false;
    }
    return true;
}

}  // namespace

// Reads whichever store PlayerPrefs uses at the moment. The keys must stay the same five that
// WriteStoredSession writes.
StoredSession ReadStoredSession() {
    StoredSession s;
    s.nickname = PlayerPrefs::GetString(Key(Kovra::NicknamePrefsKey));
    s.email = PlayerPrefs::GetString(Key(Kovra::EmailPrefsKey));
    s.pid = PlayerPrefs::GetString(Key(Kovra::PidPrefsKey));
    s.sessionToken = PlayerPrefs::GetString(Key(Kovra::SessionPrefsKey));
    s.sessionCookie = PlayerPrefs::GetString(Key(Kovra::SessionCookiePrefsKey));
    return s;
}

void WriteStoredSession(const StoredSession& s) {
    PlayerPrefs::SetString(Key(Kovra::NicknamePrefsKey), s.nickname);
    PlayerPrefs::SetString(Key(Kovra::EmailPrefsKey), s.email);
    PlayerPrefs::SetString(Key(Kovra::PidPrefsKey), s.pid);
    PlayerPrefs::SetString(Key(Kovra::SessionPrefsKey), s.sessionToken);
    PlayerPrefs::SetString(Key(Kovra::SessionCookiePrefsKey), s.sessionCookie);
    PlayerPrefs::Save();
}

// For callers that have another store in use: the save's store is swapped in for the read and the
// earlier one put back. A missing file or a store that cannot be opened gives an empty session,
// which callers cannot tell from a save without a login.
StoredSession ReadSessionOfSave(const std::optional<std::string>& prefsFile) {
    const std::filesystem::path file = prefsFile ? std::filesystem::path(*prefsFile) : storage::DefaultPrefsPath();
    std::error_code ec;
    // With an error code, a path that cannot be examined counts as no file and does not throw.
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    try {
        storage::KeyValueStore store(file);
        storage::KeyValueStore* previous = &PlayerPrefs::Store();
        PlayerPrefs::Use(&store);
        StoredSession s = ReadStoredSession();
        // The earlier store has to be back before the return, because `store` is destroyed there
        // and PlayerPrefs would be left pointing at it.
        PlayerPrefs::Use(previous);
        return s;
    } catch (const storage::StoreError& e) {
        engine::Log::Warning(std::string("The portal session could not be read: ") + e.what());
        return {};
    }
}

// `done` is asked before the first tick and again after each one, ahead of the deadline, so an
// answer that comes with the last tick still counts. It runs once per turn, which lets a condition
// count frames.
bool RunFramesUntil(engine::Engine& e, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Game time moves a sixtieth of a second each turn while the turn may take little more
        // than the 1 ms sleep, so only the deadline follows the real clock. The sleep keeps the
        // wait from taking a whole processor core.
        e.Tick(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Needs an engine on which the portal template is registered, as CommandRun::Open does. An empty
// session starts the client as a guest. On false `error` is set, but a user restored from the
// session stays the current one.
bool StartPortal(engine::Engine& e, const StoredSession& session, std::string& error) {
    e.Service<services::WebPoll>();
    try {
        Kovra::Initialize(services::Settings::Current().kovraAppId);
    } catch (const std::exception& ex) {
        error = std::string("the portal client did not start: ") + ex.what();
        return false;
    }
    // At once, so that the save keeps its session even when the service cannot be reached.
    if (session.loggedIn()) {
        auto user = std::make_shared<Kovra::User>();
        user->Nickname = session.nickname;
        user->Email = session.email;
        user->Pid = session.pid;
        user->SessionToken = session.sessionToken;
        user->SessionCookie = session.sessionCookie;
        Kovra::User::Current = user;
        user->SaveLocally();
    }
    // Done when the handshake succeeded, or when nothing is in flight any more (it failed).
    int frames = 0;
    // No request may be in flight yet on the first turns, so an idle client counts as failed only
    // from the third call on, after two ticks.
    const auto handshakeOver = [&frames] {
        if (portal::Tallyon::Api && portal::Tallyon::Api->IsInitialized) return true;
        return ++frames > 2 && net::WebClient::Shared().ActiveCount() == 0;
    };
    // The wait also ends when the handshake has failed, so success has to be asked for again here.
    if (!RunFramesUntil(e, handshakeOver, kReplySeconds) || !portal::Tallyon::Api || !portal::Tallyon::Api->IsInitialized) {
        error = "cannot reach the portal's score service at " + services::Settings::Current().tallyonHost;
        return false;
    }
    return true;
}

// Looks like a plain call but ticks the engine until the answer is there, so other game code runs
// meanwhile. The client must have been started first. Failure can come as an exception from the
// call, as silence until the time is up, or as an error in the callback, and each ends in `error`
// and an empty result.
std::optional<engine::Template> DownloadUserLevel(engine::Engine& e, const std::string& id, std::string& error) {
    portal::PlayerLevel wanted;
    wanted.levelid(id);
    bool done = false;
    std::optional<portal::PlayerLevel> level;
    std::exception_ptr failure;
    try {
        Kovra::I().LoadLevel(wanted, [&](const std::optional<portal::PlayerLevel>& l, std::exception_ptr err) {
            level = l;
            failure = err;
            done = true;
        });
    } catch (const std::exception& ex) {
        error = ex.what();
        return std::nullopt;
    }
    if (!RunFramesUntil(e, [&] { return done; }, kReplySeconds)) {
        error = "no answer from the portal service for user level " + id;
        return std::nullopt;
    }
    // An answer without an error can still lack a level, and then there is no exception to take a
    // message from.
    if (failure || !level) {
        error = "user level " + id + " could not be loaded: " +
                (failure ? portal::ErrorMessage(failure) : std::string("the reply holds no level"));
        return std::nullopt;
    }
    // The downloaded text has to pass the level parser before it becomes a template. The parser
    // fills `error` itself, with the label given here.
    return content::ParseUserLevel(level->data(), "user level " + id, error);
}

// Prompts and failures go to `err`, so `out` receives nothing but the line about the login. The
// save is opened before the password is asked for, so a bad --prefs file is reported without any
// typing.
int RunLogin(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const char* who = "ravik login: ";
    std::string error;
    const std::optional<Words> w = ReadWords(args, {"--prefs", "--email"}, error);
    // An empty `w` means ReadWords has explained the mistake in `error`. A filled one with extra
    // words gets the usage line.
    if (!w || !w->positional.empty()) {
        err << who << (w ? "usage: ravik login [--email ADDRESS] [--prefs FILE]" : error) << "\n";
        return 2;
    }
    CommandRun run;
    if (!run.Open(w->prefsFile, who, err)) return 2;
    const std::string email = w->email ? *w->email : ReadLine(in, err, "E-mail: ", false);
    const std::string password = ReadLine(in, err, "Password: ", true);
    // Started with an empty session on purpose, so the save's earlier login is not restored before
    // the new one.
    if (!StartPortal(*run.engine, {}, error)) {
        err << who << error << "\n";
        return 1;
    }
    bool done = false;
    std::exception_ptr failure;
    // With a callback, even a refusal before sending arrives there.
    Kovra::I().Login(email, password, [&](Kovra::UserPtr, std::exception_ptr e) {
        failure = e;
        done = true;
    });
    if (!AwaitReply(*run.engine, [&] { return done; }, who, err)) return 1;
    // The login counts only if a user is really there afterwards, even when no error came back.
    if (failure || !Kovra::User::LoggedIn()) {
        err << who << (failure ? portal::ErrorMessage(failure) : std::string("the portal did not log you in")) << "\n";
        return 1;
    }
    Kovra::User::Current->SaveLocally();
    // The achievements earned as a guest are being unlocked now: let those requests finish.
    RunFramesUntil(*run.engine, [] { return net::WebClient::Shared().ActiveCount() == 0; }, kReplySeconds);
    // Saved after the wait, so whatever those requests changed in the save is written too. The
    // result of the wait is not looked at: the login stands even if some requests are still open.
    run.store->Save();
    out << "Logged in as " << Kovra::User::Current->Nickname << ".\n";
    return 0;
}

// Works in three stages: check the words and the file, connect, then send the request of the one
// verb. A mistake in the arguments therefore shows up before the save is opened.
int RunLevels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* who = "ravik levels: ";
    const char* usage = "usage: ravik levels upload FILE [--name NAME] | list | rate ID RATING  [--prefs FILE]";
    std::string error;
    const std::optional<Words> w = ReadWords(args, {"--prefs", "--name"}, error);
    if (!w || w->positional.empty()) {
        err << who << (w ? usage : error) << "\n";
        return 2;
    }
    const std::string& verb = w->positional[0];
    // The number of words each verb needs, itself included: "rate ID RATING" is 3. The list is not
    // empty at this point, so 0 can only mean an unknown verb.
    const std::size_t wanted = verb == "upload" ? 2 : verb == "list" ? 1 : verb == "rate" ? 3 : 0;
    if (wanted == 0 || w->positional.size() != wanted || (w->name && verb != "upload")) {
        err << who << usage << "\n";
        return 2;
    }

    // Arguments are checked before anything goes out.
    std::string compact;
    std::string name;
    int rating = 0;
    if (verb == "upload") {
        const std::filesystem::path file = w->positional[1];
        std::error_code ec;
        // The size is asked for before reading, so a huge file is never loaded into memory. The
        // error code covers a missing file as well.
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec) {
            err << who << file.string() << ": cannot be read (" << ec.message() << ")\n";
            return 2;
        }
        if (size > content::UserLevelLimits::MaxFileBytes) {
            err << who << file.string() << ": " << size << " bytes is far too large for a level\n";
            return 2;
        }
        std::optional<std::string> text = engine::ReadTextFile(file, error);
        // What is uploaded is the text this check returns, not the file as it stands. If reading
        // failed, the check is skipped and `error` still holds the reader's message.
        std::optional<std::string> checked = text ? content::CompactUserLevel(*text, file.string(), error) : std::nullopt;
        if (!checked) {
            err << who << error << "\n";
            return 2;
        }
        compact = std::move(*checked);
        // Without --name the file's name serves, less its last extension: "hill.json" becomes
        // "hill".
        name = w->name ? *w->name : file.stem().string();
    } else if (verb == "rate") {
        const std::string& text = w->positional[2];
        // Reading must stop exactly at the end of the text, so "7.5" is refused at the dot, and
        // "11" falls to the range test.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rating);
        if (ec != std::errc() || end != text.data() + text.size() || rating < 1 || rating > 10) {
            err << who << "the rating must be a whole number from 1 to 10, not '" << text << "'\n";
            return 2;
        }
    }

    CommandRun run;
    if (!run.Open(w->prefsFile, who, err)) return 2;
    // Listing works for a guest, so it skips the login check that uploading and rating go through.
    if (verb == "list") {
        std::string startError;
        if (!StartPortal(*run.engine, ReadStoredSession(), startError)) {
            err << who << startError << "\n";
            return 1;
        }
    } else if (!StartLoggedIn(run, who, err)) {
        return 1;
    }
    Kovra& client = Kovra::I();
    bool done = false;
    std::exception_ptr failure;

    if (verb == "upload") {
        std::optional<portal::PlayerLevel> saved;
        client.SaveLevel(name, compact, [&](const std::optional<portal::PlayerLevel>& l, std::exception_ptr e) {
            saved = l;
            failure = e;
            done = true;
        });
        if (!AwaitReply(*run.engine, [&] { return done; }, who, err)) return 1;
        // The id printed below comes from the returned level, so an answer without one is treated
        // as a failure too.
        if (failure || !saved) {
            err << who << "the upload failed: " << (failure ? portal::ErrorMessage(failure) : "no level in the reply") << "\n";
            return 1;
        }
        out << "Uploaded \"" << name << "\" as user level " << saved->levelid() << ".\n";
        return 0;
    }
    if (verb == "rate") {
        // The level serves only to carry the id; no other field is set.
        portal::PlayerLevel level;
        level.levelid(w->positional[1]);
        client.RateLevel(level, rating, [&](const portal::PlayerLevel&, std::int32_t, std::exception_ptr e) {
            failure = e;
            done = true;
        });
        if (!AwaitReply(*run.engine, [&] { return done; }, who, err)) return 1;
        if (failure) {
            err << who << "the rating failed: " << portal::ErrorMessage(failure) << "\n";
            return 1;
        }
        out << "Rated user level " << w->positional[1] << " " << rating << " out of 10.\n";
        return 0;
    }

    // list: newest first, one line each.
    std::optional<std::vector<portal::PlayerLevel>> levels;
    std::int32_t count = 0;
    portal::PPlayerLevelOptions options;
    // One page of at most 100 levels is fetched. If the portal counts 250, the closing line reads
    // "(100 of 250 shown)".
    options.perpage(100);
    portal::Tallyon::PlayerLevels().List(
        options, [&](const std::optional<std::vector<portal::PlayerLevel>>& l, std::int32_t n, const portal::PResponse& r) {
            levels = l;
            count = n;
            // This call reports trouble in its response and not as an exception, so it is
            // converted to let the check below work as it does for the other verbs.
            failure = Kovra::GenerateTallyonException(r);
            done = true;
        });
    if (!AwaitReply(*run.engine, [&] { return done; }, who, err)) return 1;
    if (failure || !levels) {
        err << who << "the list failed: " << (failure ? portal::ErrorMessage(failure) : "no list in the reply") << "\n";
        return 1;
    }
    if (levels->empty()) out << "No user levels yet.\n";
    for (const portal::PlayerLevel& l : *levels) {
        char rated[64];
        // %g leaves out needless zeros, so a rating of 8 is shown as "8/10" and 7.5 as "7.5/10".
        // The votes are cast to match %lld whatever integer type they have.
        std::snprintf(rated, sizeof rated, "%g/10 (%lld votes)", l.rating(), static_cast<long long>(l.votes()));
        out << l.levelid() << "\t" << l.name() << "\tby " << l.playername() << "\t" << rated << "\n";
    }
    if (count > static_cast<std::int32_t>(levels->size()))
        out << "(" << levels->size() << " of " << count << " shown)\n";
    return 0;
}

// Works without a login too: the list is still printed, followed by a line saying that nobody is
// logged in.
int RunAchievements(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* who = "ravik achievements: ";
    std::string error;
    const std::optional<Words> w = ReadWords(args, {"--prefs"}, error);
    if (!w || !w->positional.empty()) {
        err << who << (w ? "usage: ravik achievements [--prefs FILE]" : error) << "\n";
        return 2;
    }
    CommandRun run;
    if (!run.Open(w->prefsFile, who, err)) return 2;
    if (!StartPortal(*run.engine, ReadStoredSession(), error)) {
        err << who << error << "\n";
        return 1;
    }
    const bool loggedIn = Kovra::User::LoggedIn();
    portal::PAchievementOptions options;
    // The current user is touched only when logged in, since a guest may have none.
    options.playerid(loggedIn ? Kovra::User::Current->Pid : std::string());
    bool done = false;
    portal::PAchievements::AchievementList list;
    std::exception_ptr failure;
    portal::Tallyon::Achievements().List(options, [&](const portal::PAchievements::AchievementList& l, const portal::PResponse& r) {
        list = l;
        failure = Kovra::GenerateTallyonException(r);
        done = true;
    });
    if (!AwaitReply(*run.engine, [&] { return done; }, who, err)) return 1;
    // Checked before the list is looked at, so a failed request is not reported as a game without
    // achievements.
    if (failure) {
        err << who << "the list failed: " << portal::ErrorMessage(failure) << "\n";
        return 1;
    }
    if (list.empty()) out << "The game has no achievements at this portal.\n";
    for (const auto& a : list) {
        out << (a->HasUserUnlocked() ? "[x] " : "[ ] ") << a->achievement();
        if (!a->difficulty().empty()) out << " (" << a->difficulty() << ")";
        out << ": " << a->description() << "\n";
    }
    // The number of achievements still held for a guest. With 3 waiting the line reads "Not logged
    // in; 3 earned as a guest wait for ravik login."; with none it ends after "Not logged in".
    const std::size_t queued = Kovra::I().GuestAchievements.size();
    if (!loggedIn)
        out << "Not logged in" << (queued ? "; " + std::to_string(queued) + " earned as a guest wait for ravik login" : "")
            << ".\n";
    return 0;
}

}  // namespace app
