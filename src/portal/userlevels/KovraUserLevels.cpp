// The user-level operations of the Kovra client: list, store, load and rate levels that players
// made.

#include "platform/engine/Log.h"
#include "platform/services/Json.h"
#include "portal/accounts/User.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/userlevels/PPlayerLevels.h"
#include "portal/window/KovraGui.h"
#include "portal/window/ListScreens.h"

namespace portal {

namespace {

// What Save and Load hand on: the level and the service's answer, or a logged failure.
PPlayerLevels::LevelCallback LevelReply(Kovra::LevelCallback callback, std::string what) {
    // With a callback the error is handed over and not logged; without one it is logged and a
    // success passes silently. The level can be empty even when the response reports success,
    // since the reply may lack the record.
    return [callback = std::move(callback), what = std::move(what)](const std::optional<PlayerLevel>& level,
                                                                    const PResponse& response) {
        std::exception_ptr error = Kovra::GenerateTallyonException(response);
        if (callback)
            callback(level, error);
        else if (error)
            engine::Log::Error("KOVRA(Kovra)" + what + " failed: " + ErrorMessage(error));
    };
}

}  // namespace

// The callback does not receive the list. It is kept in ClosedUserLevels, while the reply fills
// UserLevels and UserLevelsException; only a failure to start the request reaches it from here.
void Kovra::ListLevels(ErrorCallback callback) {
    try {
        // Emptied before the list screen opens, so levels from an earlier request are not shown
        // while the new one is pending.
        UserLevels.clear();
        // Wrapped so that ClosedUserLevels can be called even when no callback was given.
        ClosedUserLevels = [callback](std::exception_ptr error) {
            if (callback) callback(error);
        };
        KovraGui* gui = Gui.get();
        if (gui) gui->Cfsm.SetState<ListUserLevelsState>();
        PPlayerLevelOptions options;
        // The reply comes at least a frame later, when the client may be gone; the handle then
        // yields null and the reply is dropped.
        engine::Handle<Kovra> self = this;
        Tallyon::PlayerLevels().List(
            options, [self](const std::optional<std::vector<PlayerLevel>>& levels, std::int32_t, const PResponse& response) {
                Kovra* client = self.get();
                if (!client) return;
                // Overwritten by each reply, so it reflects the latest one. The list is replaced
                // only when levels came back; after a failed reply it stays as it was.
                client->UserLevelsException = GenerateTallyonException(response);
                if (levels) client->UserLevels = *levels;
                if (client->UserLevelsException)
                    if (KovraGui* g = client->Gui.get()) g->ServerException(client->UserLevelsException);
            });
    } catch (...) {
        ClosedUserLevels = nullptr;  // the callback hears of this failure, and only once
        if (!callback) throw;
        callback(std::current_exception());
    }
}

void Kovra::SaveLevel(const std::string& levelName, const std::string& objectData, LevelCallback callback) {
    try {
        // Has to stay ahead of the dereference of User::Current below.
        RequireUserLoggedIn(true);
        // Measured as it goes out: the writer's escapes (six bytes for a non-ASCII character)
        // can take a text that looks small over what the service stores.
        const std::size_t written = services::WriteJsonString(objectData).size() - 2;
        // The 2 taken off above are the enclosing quotes: a"b is written as "a\"b", 6 bytes, and
        // counts as 4. A level of exactly MaxLevelDataBytes is accepted.
        if (written > MaxLevelDataBytes)
            throw ArgumentOutOfRangeException("The level is " + std::to_string(written) +
                                              " bytes as sent; the service stores at most " +
                                              std::to_string(MaxLevelDataBytes) + ".");
        const User& user = *User::Current;
        PlayerLevel level;
        level.name(levelName);
        level.data(objectData);
        level.playername(user.Nickname);
        level.playerid(user.Pid);
        // The record can be a local because the request is prepared from it before Save returns.
        Tallyon::PlayerLevels().Save(level, LevelReply(std::move(callback), "Saving level " + levelName));
    } catch (...) {
        if (!callback) throw;
        // Runs before SaveLevel returns, unlike a reply from the service, which arrives in a later
        // frame.
        callback(std::nullopt, std::current_exception());
    }
}

void Kovra::LoadLevel(const PlayerLevel& level, LevelCallback callback) {
    try {
        RequireUserLoggedIn(true);
        // Only the id is sent; the other fields of the given level play no part in the request.
        Tallyon::PlayerLevels().Load(level.levelid(), LevelReply(std::move(callback), "Loading level " + level.levelid()));
    } catch (...) {
        if (!callback) throw;
        callback(std::nullopt, std::current_exception());
    }
}

void Kovra::RateLevel(const PlayerLevel& level, std::int32_t rating, RateCallback callback) {
    try {
        // Thrown inside the try block, so with a callback a rating of 11 arrives there as an
        // exception together with the level and the rating; without one it goes to the caller.
        if (rating < 0 || rating > 10) throw ArgumentOutOfRangeException("Rating must be out of ten!");
        // The level is captured by copy because the caller's reference may no longer be valid when
        // the reply arrives.
        Tallyon::PlayerLevels().Rate(level.levelid(), rating, [callback, level, rating](const PResponse& response) {
            std::exception_ptr error = GenerateTallyonException(response);
            if (callback)
                callback(level, rating, error);
            else if (error)
                engine::Log::Error("KOVRA(Kovra)Rating level " + level.levelid() + " failed: " + ErrorMessage(error));
        });
    } catch (...) {
        if (!callback) throw;
        callback(level, rating, std::current_exception());
    }
}

}  // namespace portal
