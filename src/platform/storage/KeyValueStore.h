#pragma once
// The persistent key-value store: the player's progress and the portal client's keys.
//
// One flat namespace of text keys (any bytes, compared bytewise), each holding exactly one value: a
// 32-bit signed integer, a 32-bit float or a text string. The type is stored with the value, so a float
// reads back bit for bit (NaN payloads and -0 included) and a key never changes type behind a reader's
// back.
//
// Backed by one SQLite database file in WAL mode:
//   - Write-through: every Set/Delete is its own committed transaction before the call returns, so it
//     is visible to every later read and survives the process being killed (kill -9, a crash) at any
//     moment. Commits are not fsynced one by one (synchronous=NORMAL): after a power cut the store
//     comes back intact, but may lack the writes made since the last Save().
//   - Save() is the flush: a WAL checkpoint that also syncs the database file to disk.
//   - A file store caches nothing; every read asks the database, so a value changed by another
//     process (`ravik prefs set` while the game runs) is seen at the next read. An in-memory store,
//     which no one else can reach, keeps the values it has read or written beside the database.
//   - A damaged file (not a database, failing SQLite's quick check, or another program's schema) is
//     moved aside next to the original with a timestamped name and the store starts empty; the move is
//     reported through OpenProblem() for the caller to log. A file that cannot be opened at all (an
//     unwritable folder, a read-only file, permission denied) throws StoreError instead.
// Not supported: transactions spanning several keys, change notifications, use from several threads
// at once (one store per thread, or the caller's own lock).
//
// Failures after opening (disk full, I/O errors) never throw out of the game-facing operations: a
// failed write returns false and leaves the old value in place, a failed read returns the default,
// and both record LastError() and call the error handler, if one is set.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace storage {

// The store could not be opened, or (Entries() only) could not be read. The message names the file.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ValueType { Int, Float, Text };

// "int", "float" or "text": the names the maintenance tools print and accept.
std::string_view TypeName(ValueType type);
std::optional<ValueType> ParseTypeName(std::string_view name);

// $XDG_DATA_HOME/ravik/prefs.sqlite, or $HOME/.local/share/ravik/prefs.sqlite when XDG_DATA_HOME is
// unset, empty or relative (as the XDG base-directory rules ask). Throws StoreError when neither
// variable nor the password database names a home folder.
std::filesystem::path DefaultPrefsPath();

class KeyValueStore {
public:
    using Value = std::variant<std::int32_t, float, std::string>;

    struct Entry {
        std::string key;
        Value value;
        ValueType Type() const { return static_cast<ValueType>(value.index()); }
    };

    struct Options {
        // Create the file, and its missing folders, when it does not exist. When false a missing file
        // throws StoreError (tools that inspect a save must never create one).
        bool createIfMissing = true;
        // Move a damaged file aside and start empty. When false a damaged file throws StoreError
        // naming the problem and is left exactly where and as it was.
        bool moveAsideIfDamaged = true;
    };

    // A store that lives only as long as this object: for tests and for headless runs without a file.
    static KeyValueStore InMemory();
    // An in-memory store holding what `file` holds, read without writing to it or beside it: for a
    // save that cannot be written (a read-only file or folder), so the game still shows the
    // player's progress while it runs without saving. Throws StoreError when the file cannot be read
    // as a store.
    static KeyValueStore ReadOnlyCopy(const std::filesystem::path& file);

    // Opens (or creates) the store in `file`. Throws StoreError, naming the file, when it cannot be
    // opened or created; a damaged file is handled as Options say.
    explicit KeyValueStore(const std::filesystem::path& file, Options options);
    explicit KeyValueStore(const std::filesystem::path& file) : KeyValueStore(file, Options{}) {}

    ~KeyValueStore();
    KeyValueStore(KeyValueStore&&) noexcept;
    KeyValueStore& operator=(KeyValueStore&&) noexcept;
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // The absolute path of the database file; empty for an in-memory store.
    const std::filesystem::path& Path() const;
    bool IsInMemory() const;

    // Empty when the file opened cleanly or was new. Otherwise one line for the log, naming the file,
    // what was wrong with it and where it was moved, e.g. "prefs store /home/a/.local/share/ravik/
    // prefs.sqlite is damaged (file is not a database); moved it to ....corrupt-20250314T101500Z and
    // started empty".
    const std::string& OpenProblem() const;
    // Where the damaged file went; empty unless OpenProblem() is set.
    const std::filesystem::path& MovedAsidePath() const;

    // The stored value, or `defaultValue` when the key is absent, holds another type, or cannot be read.
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    // The stored value with its type; nullopt when absent (or unreadable).
    std::optional<Value> Get(std::string_view key) const;
    // True when the key holds a value of any type.
    bool HasKey(std::string_view key) const;

    // Replace the key's whole value, whatever type it had, committed before returning. False (and the
    // previous value kept) when the write failed.
    bool SetInt(std::string_view key, std::int32_t value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    bool Set(std::string_view key, const Value& value);

    // Removes the key (true also when it was absent), or every key. Committed before returning.
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    // The explicit flush: moves the write-ahead log into the database file and syncs it to disk.
    // Writes are already durable against a crash without it; Save adds durability against power loss.
    // False when the flush could not finish (for instance another process held the database busy for
    // over a second); the data is then still safe in the log.
    bool Save();

    // Every entry, ordered by key (bytewise). For maintenance tools; the game never enumerates.
    // Throws StoreError when the store cannot be read, so a tool never mistakes a failure for an empty
    // store.
    std::vector<Entry> Entries() const;

    // The message of the most recent failed operation; empty when none has failed yet.
    const std::string& LastError() const;
    // Called with the message of every failed operation after opening (for the platform log: the store
    // itself does not depend on the engine). Runs inside the failing call.
    void SetErrorHandler(std::function<void(std::string_view message)> handler);

private:
    KeyValueStore();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace storage
