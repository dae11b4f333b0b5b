#pragma once
// Names an achievement to unlock: its name and the key that identifies it to the score service.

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
