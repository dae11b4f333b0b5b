#pragma once
// What the game hands Kovra::UnlockAchievement: an achievement's name and its key at the service.

#include <string>

namespace portal {

class AchievementUnlocker {
public:
    AchievementUnlocker() = default;
    AchievementUnlocker(std::string name, std::string key) : Name(std::move(name)), Key(std::move(key)) {}

    std::string Name;
    std::string Key;
};

}  // namespace portal
