#pragma once
// The game's door to the player's store: one process-wide KeyValueStore that game and portal code
// read and write by key. The application chooses the store at start-up (the player's file, a file
// given with --prefs, or memory); until it does, a private in-memory store serves, so code and tests
// that never choose still work without touching a player's save.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/storage/KeyValueStore.h"

namespace storage {

class PlayerPrefs {
public:
    // Routes every call to `store` (not owned; it must outlive its use). nullptr goes back to a fresh
    // private in-memory store.
    static void Use(KeyValueStore* store);
    static KeyValueStore& Store();

    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) {
        return Store().GetInt(key, defaultValue);
    }
    static float GetFloat(std::string_view key, float defaultValue = 0.0f) { return Store().GetFloat(key, defaultValue); }
    static std::string GetString(std::string_view key, std::string_view defaultValue = {}) {
        return Store().GetString(key, defaultValue);
    }
    static bool HasKey(std::string_view key) { return Store().HasKey(key); }
    // False when the store could not write (reported through the store's error handler); the old
    // value stays.
    static bool SetInt(std::string_view key, std::int32_t value) { return Store().SetInt(key, value); }
    static bool SetFloat(std::string_view key, float value) { return Store().SetFloat(key, value); }
    static bool SetString(std::string_view key, std::string_view value) { return Store().SetString(key, value); }
    static void DeleteKey(std::string_view key) { Store().DeleteKey(key); }
    static void DeleteAll() { Store().DeleteAll(); }
    // The flush; writes are already durable without it.
    static void Save() { Store().Save(); }
};

}  // namespace storage
