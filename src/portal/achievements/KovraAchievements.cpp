// The achievement operations of the Kovra client: the list with the player's unlocks, unlocking,
// and the queue of a guest's achievements.

#include "platform/engine/Log.h"
#include "portal/accounts/User.h"
#include "portal/achievements/PAchievements.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/Tallyon.h"
#include "portal/window/KovraGui.h"
#include "portal/window/ListScreens.h"

namespace portal {

namespace {

// Hands an early failure to the callback, or throws it when there is none.
void Fail(const ErrorCallback& callback, std::exception_ptr error) {
    // Both callers are inside a catch block, so without a callback the same exception travels on
    // to whoever called the operation.
    if (!callback) std::rethrow_exception(error);
    callback(error);
}

}  // namespace

void Kovra::ListAchievements(ErrorCallback callback) {
    try {
        RequireAppId();
        User* user = User::Current.get();
        // The old list goes before the request is sent, so a failed request leaves the user with
        // an empty list rather than a stale one.
        if (user) user->Achievements.clear();
        // The wrapper outlives this call, so it holds its own copy of the callback and accepts a
        // missing one.
        ClosedListAchievements = [callback](std::exception_ptr error) {
            if (callback) callback(error);
        };
        KovraGui* gui = Gui.get();
        if (gui) gui->Cfsm.SetState<ListAchievementsState>();
        PAchievementOptions options;
        options.playerid(User::LoggedIn() ? user->Pid : std::string());
        // The reply comes later, when the window may be gone. The lambda therefore holds a handle
        // and asks it again, instead of keeping the raw pointer.
        engine::Handle<KovraGui> window = gui;
        Tallyon::Achievements().List(options, [window](const PAchievements::AchievementList& list, const PResponse& response) {
            // A failed reply is shown by the window and does not reach the callback from here.
            if (std::exception_ptr error = GenerateTallyonException(response)) {
                if (KovraGui* g = window.get()) g->ServerException(error);
                return;
            }
            // The current user is looked up anew because a login may have replaced the object that
            // `user` pointed to.
            if (User* current = User::Current.get()) current->Achievements = list;
            KovraGui* g = window.get();
            if (!g) return;
            // The player may have left the list by now, so the screen is updated only while its
            // state is still the active one.
            if (auto* screen = g->Cfsm.GetState<ListAchievementsState>(); screen && g->Cfsm.IsActive<ListAchievementsState>())
                screen->AchievementListUpdated(list);
        });
    } catch (...) {
        ClosedListAchievements = nullptr;  // the callback hears of this failure, and only once
        Fail(callback, std::current_exception());
    }
}

void Kovra::UnlockAchievement(const AchievementUnlocker& achievementUnlocker, ErrorCallback callback) {
    try {
        if (!User::LoggedIn()) {
            // A guest's unlock ends here: no request is sent and the callback is not called.
            GuestAchievements.Add(achievementUnlocker.Name, achievementUnlocker.Key);
            return;
        }
        const User& user = *User::Current;
        PlayerAchievement achievement;
        achievement.achievement(achievementUnlocker.Name);
        achievement.achievementkey(achievementUnlocker.Key);
        achievement.allowduplicates(false);
        achievement.playerid(user.Pid);
        achievement.playername(user.Nickname);
        // The lambda needs its own copy of the name, since the caller's unlocker may no longer
        // exist when the reply arrives.
        const std::string name = achievementUnlocker.Name;
        Tallyon::Achievements().Save(achievement, [callback, name](const PResponse& response) {
            // The error is null on success, so a callback hears of both outcomes. Without one,
            // only a failure leaves a trace, in the log.
            std::exception_ptr error = GenerateTallyonException(response);
            if (callback)
                callback(error);
            else if (error)
                engine::Log::Error("KOVRA(Kovra)Achievement " + name + " was not unlocked: " + ErrorMessage(error));
        });
    } catch (...) {
        Fail(callback, std::current_exception());
    }
}

}  // namespace portal
