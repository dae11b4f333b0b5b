// Unlocking an achievement for the logged-in player, or queueing it while the player is a guest.

#include "portal/accounts/User.h"
#include "portal/achievements/AchievementUnlocker.h"
#include "portal/core/Kovra.h"
#include "portal/tallyon/PDictionary.h"
#include "portal/tallyon/Tallyon.h"

namespace portal {

void Kovra::UnlockAchievement(const AchievementUnlocker& achievementUnlocker, ErrorCallback callback) {
    try {
        if (!User::LoggedIn()) {
            // A guest's achievements wait for the next login; the first key of a name stays.
            GuestAchievements.emplace(achievementUnlocker.Name, achievementUnlocker.Key);
            return;
        }
        PDictionary achievement;
        achievement.SetProperty("achievement", achievementUnlocker.Name);
        achievement.SetProperty("achievementkey", achievementUnlocker.Key);
        achievement.SetProperty("allowduplicates", false);
        achievement.SetProperty("playerid", User::Current->Pid);
        achievement.SetProperty("playername", User::Current->Nickname);
        Tallyon& api = *Tallyon::Api;
        api.RunSection("achievements", "save", &achievement, [callback](const PResponse& response) {
            if (callback) callback(GenerateTallyonException(response));
        });
    } catch (...) {
        if (!callback) throw;
        callback(std::current_exception());
    }
}

}  // namespace portal
