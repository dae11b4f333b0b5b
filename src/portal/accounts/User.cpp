/*
 * Keeps the portal user's details and three numbers in PlayerPrefs, under keys built by
 * Kovra::PrefsKey. The text fields live in each User object and reach the store only through
 * SaveLocally; LoadLocally reads them back. The scores and points have no copy in the object:
 * their accessors go straight to the store, so every User shares them.
 */
#include "portal/accounts/User.h"

#include "platform/storage/PlayerPrefs.h"

namespace portal {

namespace {

using storage::PlayerPrefs;

// A key that was never written reads as 0, so a missing score and a score of zero look the same.
std::int32_t ReadInt(const char* prefix) { return PlayerPrefs::GetInt(Kovra::PrefsKey(prefix), 0); }
void WriteInt(const char* prefix, std::int32_t value) { PlayerPrefs::SetInt(Kovra::PrefsKey(prefix), value); }

}  // namespace

std::int32_t Kovra::User::BestScore() { return ReadInt(BestScorePrefsKey); }
void Kovra::User::SetBestScore(std::int32_t score) { WriteInt(BestScorePrefsKey, score); }
std::int32_t Kovra::User::CurrentScore() { return ReadInt(CurrentScorePrefsKey); }
void Kovra::User::SetCurrentScore(std::int32_t score) { WriteInt(CurrentScorePrefsKey, score); }
std::int32_t Kovra::User::KovraPoints() { return ReadInt(KovraPointsPrefsKey); }
void Kovra::User::SetKovraPoints(std::int32_t points) { WriteInt(KovraPointsPrefsKey, points); }

bool Kovra::User::LoggedIn() { return LoggedIn(Current.get()); }
// The session token alone decides. A null user or an empty token means logged out, whatever the
// other fields hold.
bool Kovra::User::LoggedIn(const User* user) { return user && !user->SessionToken.empty(); }

void Kovra::User::SaveLocally() const {
    PlayerPrefs::SetString(PrefsKey(NicknamePrefsKey), Nickname);
    PlayerPrefs::SetString(PrefsKey(EmailPrefsKey), Email);
    PlayerPrefs::SetString(PrefsKey(SessionPrefsKey), SessionToken);
    PlayerPrefs::SetString(PrefsKey(SessionCookiePrefsKey), SessionCookie);
    PlayerPrefs::SetString(PrefsKey(PidPrefsKey), Pid);
    // The scores already live in the store; writing them back keeps every key present.
    SetCurrentScore(CurrentScore());
    SetBestScore(BestScore());
    SetKovraPoints(KovraPoints());
}

// Overwrites the text fields, so unsaved changes to them are lost.
void Kovra::User::LoadLocally() {
    Nickname = PlayerPrefs::GetString(PrefsKey(NicknamePrefsKey));
    Email = PlayerPrefs::GetString(PrefsKey(EmailPrefsKey));
    SessionToken = PlayerPrefs::GetString(PrefsKey(SessionPrefsKey));
    SessionCookie = PlayerPrefs::GetString(PrefsKey(SessionCookiePrefsKey));
    Pid = PlayerPrefs::GetString(PrefsKey(PidPrefsKey));
}

std::string Kovra::User::ToString() const { return "User: " + Email + "-" + Nickname; }

}  // namespace portal
