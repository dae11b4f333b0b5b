#pragma once
// The achievements a guest earned, by name (the achievement's name to its key), waiting to be
// unlocked at the next login or registration. The queue is written through to the key-value
// store under "KovraApi.GuestAchievements" + the app id, so a guest who quits before logging in
// keeps what was earned; Kovra::Initialize reads it back.
//
// It reads like the map it stands for (empty, size, count, find, iteration in name order).
// Only Add, clear and Load touch the store: a copy or a moved-to queue is a plain snapshot.

#include <cstddef>
#include <map>
#include <string>

namespace portal {

class GuestAchievementQueue {
public:
    using Map = std::map<std::string, std::string>;
    using const_iterator = Map::const_iterator;

    // Far above any game's catalog; a store that holds more was not written by us.
    static constexpr std::size_t MaxEntries = 256;
    static constexpr const char* PrefsKey = "KovraApi.GuestAchievements";

    GuestAchievementQueue() = default;
    GuestAchievementQueue(const GuestAchievementQueue&) = default;
    GuestAchievementQueue& operator=(const GuestAchievementQueue&) = default;
    // The source is left empty (its stored copy is untouched until it is cleared or added to).
    GuestAchievementQueue(GuestAchievementQueue&& other) noexcept;
    GuestAchievementQueue& operator=(GuestAchievementQueue&& other) noexcept;

    bool empty() const { return m_map.empty(); }
    std::size_t size() const { return m_map.size(); }
    std::size_t count(const std::string& name) const { return m_map.count(name); }
    const_iterator find(const std::string& name) const { return m_map.find(name); }
    const_iterator begin() const { return m_map.begin(); }
    const_iterator end() const { return m_map.end(); }
    const Map& entries() const { return m_map; }

    // Queues name -> key unless the name is queued already (the first key stays); writes the
    // queue to the store. False when the name was there (or the queue is full).
    bool Add(const std::string& name, const std::string& key);
    // Empties the queue and its stored copy.
    void clear();
    // Replaces the queue by the stored one. A stored value that does not read is logged and
    // dropped; the queue is then empty.
    void Load();

private:
    void Save() const;

    Map m_map;
};

}  // namespace portal
