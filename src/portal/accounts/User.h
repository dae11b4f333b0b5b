#pragma once
// The client's record of a portal user. The five texts live in the record and are written to and
// read from the key-value store by SaveLocally and LoadLocally; the three scores are not held in
// the record at all but read and written straight through the store. Every key is the
// "KovraApi." prefix of Kovra followed directly by the app id.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "portal/core/Kovra.h"

namespace portal {

class PlayerAchievement;

class Kovra::User {
public:
    // The current user: created by Kovra::Initialize, replaced by a successful login.
    static inline std::shared_ptr<User> Current;

    std::string Nickname;
    std::string Email;  // also the login name
    std::string Pid;    // the player's id at the portal
    std::string SessionToken;  // empty while logged out
    std::string SessionCookie;
    std::int32_t Rank = 0;  // rank on the last best-score read
    // The user's achievements as last listed (Kovra::ListAchievements).
    std::vector<std::shared_ptr<PlayerAchievement>> Achievements;

    // Straight through the store (default 0).
    static std::int32_t BestScore();
    static void SetBestScore(std::int32_t score);
    static std::int32_t CurrentScore();
    static void SetCurrentScore(std::int32_t score);
    static std::int32_t KovraPoints();
    static void SetKovraPoints(std::int32_t points);

    // A current user exists and its session token is not empty.
    static bool LoggedIn();
    static bool LoggedIn(const User* user);

    // Nickname, Email, SessionToken, SessionCookie and Pid, in this order, then the three scores
    // written back under their keys.
    void SaveLocally() const;
    // The five texts from the store (empty when absent).
    void LoadLocally();
    // "User: " + Email + "-" + Nickname
    std::string ToString() const;
};

}  // namespace portal
