#pragma once
// The portal on the command line: `ravik login`, `ravik levels upload|list|rate`,
// `ravik achievements`, and the pieces
// that `ravik --user-level ID` and `ravik sim --user-level ID` use to download a level.
//
// A command uses the portal session the game keeps in the player's save (the user record of the
// last login, under the portal client's keys): the client itself starts every run logged out, so
// a command reads the session before starting the client and makes it current again afterwards.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/ObjectData.h"

namespace engine {
class Engine;
}
namespace storage {
class KeyValueStore;
}

namespace app {

// The user record of the last login, as a save holds it.
struct StoredSession {
    std::string nickname, email, pid, sessionToken, sessionCookie;
    bool loggedIn() const { return !sessionToken.empty(); }
};
// Read from / written to the store in use (storage::PlayerPrefs), under the settings' app id.
StoredSession ReadStoredSession();
void WriteStoredSession(const StoredSession& session);
// The session in the player's own save file (`prefsFile`, or the default save), read without
// changing anything; empty when there is none or the file cannot be opened.
StoredSession ReadSessionOfSave(const std::optional<std::string>& prefsFile);

// Starts the portal client on `e` with the settings' app id, makes `session` (when logged in) the
// current user again and saves it, and waits for the score service's handshake. False with
// `error` when the service cannot be reached (the session stays saved).
bool StartPortal(engine::Engine& e, const StoredSession& session, std::string& error);

// Frames of 1/60 s on `e`, with real time passing for the network, until `done` holds or
// `seconds` of real time have passed; true when done.
bool RunFramesUntil(engine::Engine& e, const std::function<bool()>& done, double seconds);

// Downloads user level `id` (a logged-in user is needed) and checks it as the loader does; the
// template "Level0" or nothing and `error`.
std::optional<engine::Template> DownloadUserLevel(engine::Engine& e, const std::string& id, std::string& error);

// `args` are the words after "login" and "levels". Exit status 0 on success, 1 when the portal
// refused or could not be reached, 2 for bad arguments or files.
int RunLogin(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
int RunLevels(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// `ravik achievements`: the game's achievements, those of the logged-in player ticked.
int RunAchievements(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace app
