/*
 * Keeps a guest's achievements in a map and mirrors the whole map as one JSON object in
 * PlayerPrefs. Add and clear change the map first and the store after it, while Load goes the
 * other way and accepts a stored value only as a whole. Copies and moves touch the map alone, so
 * several queues can differ from the one stored text they share.
 */
#include "portal/achievements/GuestAchievements.h"

#include "platform/engine/Log.h"
#include "platform/services/Json.h"
#include "platform/storage/PlayerPrefs.h"
#include "portal/core/Kovra.h"

namespace portal {

using storage::PlayerPrefs;

namespace {

std::string StoreKey() { return Kovra::PrefsKey(GuestAchievementQueue::PrefsKey); }

}  // namespace

GuestAchievementQueue::GuestAchievementQueue(GuestAchievementQueue&& other) noexcept : m_map(std::move(other.m_map)) {
    // A moved-from std::map is valid but not promised to be empty, so this clear is what empties
    // the source.
    other.m_map.clear();
}

GuestAchievementQueue& GuestAchievementQueue::operator=(GuestAchievementQueue&& other) noexcept {
    if (this != &other) {
        m_map = std::move(other.m_map);
        other.m_map.clear();
    }
    return *this;
}

bool GuestAchievementQueue::Add(const std::string& name, const std::string& key) {
    // A refused name returns before Save, so neither the map nor the store changes.
    if (m_map.count(name) || m_map.size() >= MaxEntries) return false;
    m_map.emplace(name, key);
    Save();
    return true;
}

void GuestAchievementQueue::clear() {
    m_map.clear();
    PlayerPrefs::DeleteKey(StoreKey());
    PlayerPrefs::Save();
}

void GuestAchievementQueue::Load() {
    m_map.clear();
    const std::string key = StoreKey();
    if (!PlayerPrefs::HasKey(key)) return;
    const std::string text = PlayerPrefs::GetString(key);
    auto parsed = services::ParseJson(text);
    // Count and value types are checked before the first insert, so a single number among the
    // texts rejects the whole value instead of leaving a half-filled queue.
    bool good = parsed && parsed.value->is_object() && parsed.value->size() <= MaxEntries;
    if (good) {
        for (auto it = parsed.value->begin(); it != parsed.value->end(); ++it) good = good && it.value().is_string();
    }
    if (!good) {
        engine::Log::Warning("KOVRA(Kovra)The stored guest achievements (" + key + ") do not read; they are dropped");
        PlayerPrefs::DeleteKey(key);
        return;
    }
    for (auto it = parsed.value->begin(); it != parsed.value->end(); ++it)
        m_map.emplace(it.key(), it.value().get<std::string>());
}

void GuestAchievementQueue::Save() const {
    services::Json stored = services::Json::object();
    for (const auto& [name, key] : m_map) stored[name] = key;
    PlayerPrefs::SetString(StoreKey(), services::WriteJson(stored));
    PlayerPrefs::Save();
}

}  // namespace portal
