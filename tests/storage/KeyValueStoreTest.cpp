/*
 * Checks a store of ints, floats and texts that lives either in memory or in a SQLite file. The
 * value tests run against both kinds through one fixture, so the two must answer alike. The file
 * tests share a path rather than an object: they write, then close, kill, lock or damage, and open
 * the same path again to see what is left. For damaged files the fixture records the bytes before
 * the store sees them, and later checks compare against that record. The last tests cover the
 * default path and read-only copies.
 */
#include "platform/storage/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/Sqlite.h"
#include "storage/TempFolder.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Compares floats by bits, because == calls -0.0 and 0.0 equal and never finds a NaN equal to
// itself.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// ---------------------------------------------------------------------------------------------------
// Values, types and defaults: the same behaviour for the in-memory store and a file store.

class StoreValues : public ::testing::TestWithParam<bool> {
protected:
    // The test parameter picks the kind of store: true opens a file in the temporary folder, false
    // stays in memory.
    void SetUp() override {
        if (GetParam()) {
            m_store.emplace(m_folder / "prefs.sqlite");
        } else {
            m_store.emplace(KeyValueStore::InMemory());
        }
    }
    KeyValueStore& Store() { return *m_store; }

private:
    // Declared before the store, so it is destroyed after it and the file is closed while the
    // folder object still exists.
    TempFolder m_folder;
    std::optional<KeyValueStore> m_store;
};

TEST_P(StoreValues, AbsentKeysReadAsDefaults) {
    auto& store = Store();
    EXPECT_FALSE(store.HasKey("levelMax"));
    EXPECT_EQ(store.GetInt("levelMax"), 0);
    EXPECT_EQ(Bits(store.GetFloat("best1")), Bits(0.0f));
    EXPECT_EQ(store.GetString("BikesUnlocked"), "");
    EXPECT_EQ(store.GetInt("TotalCash", 200), 200);
    EXPECT_EQ(store.GetFloat("TotalTime", 600.0f), 600.0f);
    EXPECT_EQ(store.GetString("CurrentMode", "none"), "none");
    EXPECT_FALSE(store.Get("levelMax").has_value());
    // Reading an absent key, with or without a default, must not create it.
    EXPECT_TRUE(store.Entries().empty());
}

TEST_P(StoreValues, EveryTypeReadsBackExactly) {
    auto& store = Store();
    for (std::int32_t value : {0, 1, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(store.SetInt("int", value));
        // The default of 77 is not among the values, so a lost write cannot pass as a good read.
        EXPECT_EQ(store.GetInt("int", 77), value);
    }
    // A NaN with extra bits set in its fraction; they must come back too, not just the fact that
    // it is a NaN.
    const float payloadNan = std::bit_cast<float>(std::uint32_t{0x7fc12345});
    for (float value : {0.1f, -0.0f, 12.345f, std::numeric_limits<float>::denorm_min(),
                        std::numeric_limits<float>::max(), -std::numeric_limits<float>::infinity(), payloadNan}) {
        SCOPED_TRACE(Bits(value));
        ASSERT_TRUE(store.SetFloat("float", value));
        EXPECT_EQ(Bits(store.GetFloat("float", 5.0f)), Bits(value));
    }
    // The explicit length of 3 keeps the zero byte and the "b" after it; without it the text would
    // end at "a".
    const std::string withNul("a\0b", 3);
    for (const std::string& value : {std::string(), std::string("0 3 5"), std::string(",4,9"), withNul,
                                     std::string("\xc3\xa9t\xc3\xa9 \xe2\x9c\x93"), std::string(100000, 'x')}) {
        SCOPED_TRACE(value.size());
        ASSERT_TRUE(store.SetString("text", value));
        // The default differs from each stored text, so an empty text read back as the default
        // would be noticed.
        EXPECT_EQ(store.GetString("text", "default"), value);
    }
    // An empty string is a value, not an absence.
    ASSERT_TRUE(store.SetString("empty", ""));
    EXPECT_TRUE(store.HasKey("empty"));
}

TEST_P(StoreValues, KeysAreExactBytes) {
    auto& store = Store();
    ASSERT_TRUE(store.SetInt("best1", 1));
    ASSERT_TRUE(store.SetInt("best11", 11));
    ASSERT_TRUE(store.SetInt("Best1", 100));
    ASSERT_TRUE(store.SetInt("Crashed Level 1 Times", 3));
    // Seven bytes, three letters on either side of a zero byte.
    ASSERT_TRUE(store.SetInt(std::string("nul\0key", 7), 7));
    EXPECT_EQ(store.GetInt("best1"), 1);
    EXPECT_EQ(store.GetInt("best11"), 11);
    EXPECT_EQ(store.GetInt("Best1"), 100);
    EXPECT_EQ(store.GetInt("Crashed Level 1 Times"), 3);
    EXPECT_EQ(store.GetInt(std::string("nul\0key", 7)), 7);
    // A lookup that stopped at the zero byte would find the seven-byte key under this name. The
    // next line does the same for a shared beginning, as "best" is a prefix of "best1".
    EXPECT_FALSE(store.HasKey("nul"));
    EXPECT_FALSE(store.HasKey("best"));
}

TEST_P(StoreValues, AKeyOfAnotherTypeReadsAsTheDefault) {
    auto& store = Store();
    ASSERT_TRUE(store.SetInt("i", 5));
    ASSERT_TRUE(store.SetFloat("f", 2.5f));
    ASSERT_TRUE(store.SetString("s", "7"));
    // Nothing is converted between types: the int 5 does not read as 5.0, nor the text "7" further
    // down as the number 7.
    EXPECT_EQ(store.GetFloat("i"), 0.0f);
    EXPECT_EQ(store.GetString("i", "d"), "d");
    EXPECT_EQ(store.GetInt("f"), 0);
    EXPECT_EQ(store.GetString("f"), "");
    EXPECT_EQ(store.GetInt("s", -1), -1);
    EXPECT_EQ(store.GetFloat("s", 1.5f), 1.5f);
    // HasKey asks only whether the key exists, so it can be true while a typed read gives the
    // default.
    EXPECT_TRUE(store.HasKey("s"));
}

TEST_P(StoreValues, ASetReplacesTheValueWhateverItsType) {
    auto& store = Store();
    ASSERT_TRUE(store.SetInt("k", 5));
    ASSERT_TRUE(store.SetString("k", "five"));
    // The int must be gone rather than kept beside the text, so one key never holds two values.
    EXPECT_EQ(store.GetInt("k", -1), -1);
    EXPECT_EQ(store.GetString("k"), "five");
    ASSERT_TRUE(store.SetFloat("k", 5.5f));
    EXPECT_EQ(store.GetString("k", "gone"), "gone");
    EXPECT_EQ(store.GetFloat("k"), 5.5f);
    ASSERT_TRUE(store.Set("k", KeyValueStore::Value(std::int32_t{6})));
    // Four writes of three types to the same key leave one entry. An ASSERT, since the next line
    // reads element 0.
    ASSERT_EQ(store.Entries().size(), 1u);
    EXPECT_EQ(store.Entries()[0].Type(), ValueType::Int);
    EXPECT_EQ(store.Get("k"), KeyValueStore::Value(std::int32_t{6}));
}

TEST_P(StoreValues, DeleteOneKeyOrAll) {
    auto& store = Store();
    ASSERT_TRUE(store.SetString("CheckPoint3", "CP2"));
    ASSERT_TRUE(store.SetFloat("CheckPointTime3", 41.5f));
    ASSERT_TRUE(store.SetInt("levelMax", 4));
    ASSERT_TRUE(store.DeleteKey("CheckPoint3"));
    EXPECT_FALSE(store.HasKey("CheckPoint3"));
    EXPECT_EQ(store.GetString("CheckPoint3", "none"), "none");
    EXPECT_TRUE(store.HasKey("CheckPointTime3"));
    // Deleting a key that does not exist counts as success, so callers need not check first.
    EXPECT_TRUE(store.DeleteKey("never written"));
    ASSERT_TRUE(store.DeleteAll());
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_FALSE(store.HasKey("levelMax"));
    // The store stays usable after a delete-all.
    ASSERT_TRUE(store.SetInt("levelMax", 1));
    EXPECT_EQ(store.GetInt("levelMax"), 1);
}

// Reads between writes see every write, also where a read saw the key absent or of another type.
TEST_P(StoreValues, ReadsFollowEveryWriteOfAKeyReadBefore) {
    auto& store = Store();
    EXPECT_FALSE(store.HasKey("TotalFuelBars"));
    // The key is read while absent, so a store that remembers reads must drop that memory when the
    // key is written.
    EXPECT_EQ(store.GetInt("TotalFuelBars", -1), -1);
    ASSERT_TRUE(store.SetInt("TotalFuelBars", 9));
    EXPECT_EQ(store.GetInt("TotalFuelBars"), 9);
    ASSERT_TRUE(store.SetInt("TotalFuelBars", 8));
    EXPECT_EQ(store.GetInt("TotalFuelBars"), 8);
    ASSERT_TRUE(store.SetString("TotalFuelBars", "full"));
    // The key now holds a text, so the int 8 that was read a moment ago must no longer appear.
    EXPECT_EQ(store.GetInt("TotalFuelBars", -1), -1);
    EXPECT_EQ(store.Get("TotalFuelBars"), KeyValueStore::Value(std::string("full")));
    ASSERT_TRUE(store.DeleteKey("TotalFuelBars"));
    EXPECT_EQ(store.GetString("TotalFuelBars", "gone"), "gone");
    ASSERT_TRUE(store.SetFloat("TotalTime", 600.0f));
    EXPECT_EQ(store.GetFloat("TotalTime"), 600.0f);
    ASSERT_TRUE(store.DeleteAll());
    // TotalTime was read just before the delete-all, which must also clear whatever such a read
    // left behind.
    EXPECT_FALSE(store.HasKey("TotalTime"));
    EXPECT_EQ(store.GetFloat("TotalTime", -1.0f), -1.0f);
}

TEST_P(StoreValues, EntriesAreOrderedByKeyBytes) {
    auto& store = Store();
    ASSERT_TRUE(store.SetString("b", "text"));
    ASSERT_TRUE(store.SetInt("a", 1));
    ASSERT_TRUE(store.SetFloat("B", 0.5f));
    ASSERT_TRUE(store.SetInt("\xc3\xa9", 2));
    ASSERT_TRUE(store.SetInt("a b", 3));
    const auto entries = store.Entries();
    std::vector<std::string> keys;
    for (const auto& entry : entries) {
        keys.push_back(entry.key);
    }
    // Order by unsigned bytes: "B" is 0x42, "a" 0x61, "b" 0x62 and the last key starts with 0xC3.
    // "a" comes before "a b" because a prefix sorts first. A comparison that ignores case or uses
    // signed chars would give another order.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "a b", "b", "\xc3\xa9"}));
    EXPECT_EQ(entries[0].Type(), ValueType::Float);
    EXPECT_EQ(std::get<float>(entries[0].value), 0.5f);
    EXPECT_EQ(entries[3].Type(), ValueType::Text);
    EXPECT_EQ(std::get<std::string>(entries[3].value), "text");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreValues, ::testing::Values(false, true),
                         [](const auto& testInfo) { return testInfo.param ? "File" : "InMemory"; });

// ---------------------------------------------------------------------------------------------------
// The file store: persistence, crashes, damaged files.

class FileStore : public ::testing::Test {
protected:
    TempFolder folder;
    // Neither "nested" nor "ravik" exists at the start. The initializer uses folder, so folder
    // must stay declared above it.
    fs::path file = folder / "nested" / "ravik" / "prefs.sqlite";
};

TEST_F(FileStore, CreatesItsFoldersAndKeepsValuesWithoutSave) {
    {
        KeyValueStore store(file);
        EXPECT_EQ(store.Path(), file);
        EXPECT_TRUE(store.OpenProblem().empty());
        ASSERT_TRUE(store.SetInt("levelMax", 3));
        ASSERT_TRUE(store.SetFloat("best1", 12.34f));
        ASSERT_TRUE(store.SetString("BikesUnlocked", "0 3"));
        // A second connection (another process, in effect) sees each write at once.
        KeyValueStore other(file);
        EXPECT_EQ(other.GetInt("levelMax"), 3);
        ASSERT_TRUE(other.SetInt("levelMax", 4));
        // This connection wrote 3 itself, so reading 4 shows that it notices what others commit
        // and does not answer from its own last write.
        EXPECT_EQ(store.GetInt("levelMax"), 4);
    }
    // Both connections are closed by now and Save was never called, so each Set must have been
    // lasting by itself.
    KeyValueStore reopened(file);
    EXPECT_TRUE(reopened.OpenProblem().empty());
    EXPECT_EQ(reopened.GetInt("levelMax"), 4);
    EXPECT_EQ(reopened.GetFloat("best1"), 12.34f);
    EXPECT_EQ(reopened.GetString("BikesUnlocked"), "0 3");
}

TEST_F(FileStore, SaveFoldsTheLogIntoTheFile) {
    KeyValueStore store(file);
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(store.SetInt("k" + std::to_string(i), i));
    }
    // SQLite keeps its write-ahead log beside the database, under the same name with "-wal" added.
    const fs::path log = fs::path(file.string() + "-wal");
    ASSERT_TRUE(fs::exists(log));
    EXPECT_GT(fs::file_size(log), 0u);
    ASSERT_TRUE(store.Save());
    // The log is emptied, not removed, while the store stays open.
    EXPECT_EQ(fs::file_size(log), 0u);
    // The main file alone now holds everything (a copy of it is a complete save).
    const fs::path copy = folder / "copy.sqlite";
    // Only the main file is copied, without its log, so a value still waiting in the log would be
    // missing from the copy.
    fs::copy_file(file, copy);
    KeyValueStore fromCopy(copy);
    EXPECT_EQ(fromCopy.GetInt("k49"), 49);
}

// The child process writes and then dies without closing the store, either by kill -9 right after its
// last write or by _exit (no destructors, no flush).
class KilledWriter : public FileStore, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledWriter, CommittedValuesSurvive) {
    const bool killed = GetParam();
    {
        KeyValueStore store(file);  // the file exists before the child runs, as for a returning player
        // The store is closed at the end of this block, before the fork: a SQLite connection must
        // not be carried over into a child process.
        ASSERT_TRUE(store.SetInt("TotalCash", 200));
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeyValueStore store(file);
        // The chain stops at the first failed write. The child answers with its exit status,
        // because a failed test assertion in it would not reach the parent.
        const bool ok = store.SetInt("TotalCash", 350) && store.SetFloat("TotalTime", 412.5f) &&
                        store.SetString("PlayDateFuel", "2025-03-14 10:15:00") && store.DeleteKey("never") &&
                        store.SetInt("levelMax", 9);
        if (!ok) {
            _exit(3);
        }
        if (killed) {
            // SIGKILL cannot be caught, so nothing in the child gets to run after the last write.
            raise(SIGKILL);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (killed) {
        // Makes sure that the child died in the intended way; otherwise a write that failed in the
        // child, status 3, would look like lost data.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    KeyValueStore store(file);
    // A log left by a dead process is normal and must not be reported as damage.
    EXPECT_TRUE(store.OpenProblem().empty()) << store.OpenProblem();
    EXPECT_EQ(store.GetInt("TotalCash"), 350);
    EXPECT_EQ(store.GetFloat("TotalTime"), 412.5f);
    EXPECT_EQ(store.GetString("PlayDateFuel"), "2025-03-14 10:15:00");
    // The child's last write, with nothing after it that could have pushed it to disk.
    EXPECT_EQ(store.GetInt("levelMax"), 9);
}

INSTANTIATE_TEST_SUITE_P(Exits, KilledWriter, ::testing::Values(true, false),
                         [](const auto& testInfo) { return testInfo.param ? "KillNine" : "ExitWithoutClose"; });

TEST_F(FileStore, AKillAtAnyMomentLosesNoAcknowledgedWrite) {
    // The child reports each write through a pipe once the Set call has returned; it is killed while
    // writing, and every reported write must be in the file.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With only the parent holding the read end, the child's endless loop also stops if the
        // parent goes away, since writing to a pipe without a reader fails.
        close(pipeFds[0]);
        KeyValueStore store(file);
        for (std::int32_t i = 0;; ++i) {
            // The numbered key is written before "last", so "last" never names a number whose own
            // key is not yet stored.
            if (!store.SetInt("k" + std::to_string(i), i) || !store.SetInt("last", i)) {
                _exit(3);
            }
            // Sent only after both writes have returned. Four bytes go through a pipe in one
            // piece, so the parent never sees half a number.
            if (write(pipeFds[1], &i, sizeof i) != sizeof i) {
                _exit(4);
            }
        }
    }
    // The parent must give up its copy of the write end, or the draining loop below would wait
    // forever for an end of file.
    close(pipeFds[1]);
    std::int32_t acknowledged = -1;
    std::int32_t received = 0;
    // Lets the child get well into its work before the kill. The loop also ends if the child stops
    // early, as read then returns 0.
    while (acknowledged < 300 && read(pipeFds[0], &received, sizeof received) == sizeof received) {
        acknowledged = received;
    }
    // This succeeds even for a child that has already exited but was not waited for, so the status
    // check below is what tells the two apart.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;
    // Collects the reports that were sent between the last read and the kill; those writes were
    // acknowledged too and must be found.
    while (read(pipeFds[0], &received, sizeof received) == sizeof received) {
        acknowledged = received;
    }
    close(pipeFds[0]);
    ASSERT_GE(acknowledged, 300);

    KeyValueStore store(file);
    EXPECT_TRUE(store.OpenProblem().empty()) << store.OpenProblem();
    // Not an exact match, because the child may die after storing a number and before reporting
    // it: with 512 reported, the file may hold 513.
    EXPECT_GE(store.GetInt("last", -1), acknowledged);
    for (std::int32_t i = 0; i <= acknowledged; ++i) {
        ASSERT_EQ(store.GetInt("k" + std::to_string(i), -1), i) << "write " << i << " was lost";
    }
}

TEST_F(FileStore, AFailedWriteReportsAndKeepsTheOldValue) {
    KeyValueStore store(file);
    ASSERT_TRUE(store.SetInt("TotalCash", 200));
    std::vector<std::string> reported;
    // The message arrives as a view, so it is copied into a string to be compared after the call.
    store.SetErrorHandler([&](std::string_view message) { reported.emplace_back(message); });

    // Another process holding the write lock past the busy timeout makes the write fail.
    {
        sqlite::Connection blocker(file.string(), SQLITE_OPEN_READWRITE);
        // BEGIN IMMEDIATE takes the write lock at once, without having to write anything.
        blocker.Execute("BEGIN IMMEDIATE");
        EXPECT_FALSE(store.SetInt("TotalCash", 500));
        blocker.Execute("ROLLBACK");
    }
    // One failed write gives one report, however long the store waited for the lock.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], store.LastError());
    EXPECT_NE(store.LastError().find(file.string()), std::string::npos) << store.LastError();
    // The message names the key as well as the file, so a log line tells which value was not
    // stored.
    EXPECT_NE(store.LastError().find("TotalCash"), std::string::npos) << store.LastError();
    // The refused 500 must not be readable either: reads follow what is in the file, not what was
    // last asked for.
    EXPECT_EQ(store.GetInt("TotalCash"), 200);
    // Once the lock is gone the store works again.
    EXPECT_TRUE(store.SetInt("TotalCash", 500));
    EXPECT_EQ(store.GetInt("TotalCash"), 500);
}

TEST_F(FileStore, AFileThatCannotBeOpenedThrowsNamingThePath) {
    // A regular file where a folder should be: no one, root included, can create the store there.
    WriteBytes(folder / "blocker", "not a folder");
    const fs::path impossible = folder / "blocker" / "ravik" / "prefs.sqlite";
    // Uses try and catch instead of EXPECT_THROW because the message is checked as well. FAIL
    // returns from the test if no exception comes.
    try {
        KeyValueStore store(impossible);
        FAIL() << "opened a store under a regular file";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find(impossible.string()), std::string::npos) << error.what();
    }
    fs::create_directories(file);  // a folder in place of the database file
    EXPECT_THROW(KeyValueStore{file}, StoreError);
}

TEST_F(FileStore, AMissingFileIsNotCreatedWhenAskedNotTo) {
    try {
        KeyValueStore store(file, {.createIfMissing = false});
        FAIL() << "opened a missing file";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(file));
    // The missing parent folders are not created either, so asking for an existing store leaves no
    // trace on disk.
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

// ---------------------------------------------------------------------------------------------------
// Damaged files are moved aside with their bytes and the store starts empty.

struct DamageCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Writes the damaged file at the given path.
    void (*make)(const fs::path& file);
    const char* reason;  // expected in the reported problem
};

// A sound SQLite file with someone else's table: it opens without trouble, so the store has to
// recognize from its contents that it is not its own.
void MakeForeignDatabase(const fs::path& file) {
    sqlite::Connection db(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Execute("CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('ana', 12)");
}

// 300 texts of 200 bytes are about 60,000 bytes, which spreads the table over many pages. A failed
// ASSERT leaves only this helper, so the fixture has to ask for failures itself.
void MakeStoreWithManyPages(const fs::path& file) {
    KeyValueStore store(file);
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(store.SetString("key" + std::to_string(i), std::string(200, static_cast<char>('a' + i % 26))));
    }
    // Brings all the pages into the main file, which is the one the caller overwrites.
    ASSERT_TRUE(store.Save());
}

const DamageCase kDamageCases[] = {
    {"NotADatabase",
     [](const fs::path& file) {
         WriteBytes(file, "levelMax=3\nTotalCash=200\n");
         // A log beside the broken file, to check that the two are moved together.
         WriteBytes(file.string() + "-wal", "stale log bytes");
     },
     "not a database"},
    {"ForeignDatabase", MakeForeignDatabase, "another program"},
    {"CorruptPages",
     [](const fs::path& file) {
         MakeStoreWithManyPages(file);
         // Keep the header page, scribble over the b-tree pages.
         std::string bytes = ReadBytes(file);
         ASSERT_GT(bytes.size(), 4096u * 4);
         // Changes one byte in seven from offset 4096 on. The length and the first 4096 bytes stay
         // the same, so the file still looks like a database from its header and the damage shows
         // only further in.
         for (std::size_t i = 4096; i < bytes.size(); i += 7) {
             bytes[i] = static_cast<char>(0xA5);
         }
         WriteBytes(file, bytes);
     },
     ""},
    {"NewerSchema",
     [](const fs::path& file) {
         { KeyValueStore store(file); }
         // The braces above have closed the store, so this connection changes a finished, valid
         // file, and the version number is all that is wrong with it.
         sqlite::Connection db(file.string(), SQLITE_OPEN_READWRITE);
         db.Execute("PRAGMA user_version = 2");
     },
     "newer version"},
    {"WrongLayout",
     [](const fs::path& file) {
         sqlite::Connection db(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
         // The id and the version are set so that neither is the reason for the refusal; only the
         // table's shape is wrong.
         db.Execute("PRAGMA application_id = 1380013643; PRAGMA user_version = 1;"
                    "CREATE TABLE prefs (key TEXT PRIMARY KEY, value TEXT)");
     },
     "unexpected layout"},
};

class DamagedFile : public FileStore, public ::testing::WithParamInterface<DamageCase> {
protected:
    void SetUp() override {
        // SQLite creates a missing file but not missing folders, and the helpers write straight to
        // the path.
        fs::create_directories(file.parent_path());
        GetParam().make(file);
        // Stops here if the damaged file could not be made, as a fatal failure inside make returns
        // only from make.
        ASSERT_FALSE(HasFatalFailure());
        m_bytes = ReadBytes(file);
        // Stays empty when there is no log, which later tells the tests how many files to expect.
        m_log = fs::exists(file.string() + "-wal") ? std::optional(ReadBytes(file.string() + "-wal")) : std::nullopt;
    }
    std::string m_bytes;
    std::optional<std::string> m_log;
};

TEST_P(DamagedFile, IsMovedAsideReportedAndReplacedByAnEmptyStore) {
    KeyValueStore store(file);
    const std::string& problem = store.OpenProblem();
    const fs::path moved = store.MovedAsidePath();
    ASSERT_FALSE(problem.empty());
    EXPECT_EQ(problem.find('\n'), std::string::npos) << "one log line: " << problem;
    EXPECT_NE(problem.find(file.string() + " is damaged ("), std::string::npos) << problem;
    EXPECT_NE(problem.find(GetParam().reason), std::string::npos) << problem;
    EXPECT_NE(problem.find(moved.string()), std::string::npos) << problem;
    // The damaged file stays in the same folder, under a new name.
    EXPECT_EQ(moved.parent_path(), file.parent_path());
    EXPECT_TRUE(moved.filename().string().starts_with("prefs.sqlite.corrupt-20")) << moved;
    EXPECT_EQ(ReadBytes(moved), m_bytes) << "the old file must be kept byte for byte";
    if (m_log) {
        // The log keeps its "-wal" ending behind the new name, so SQLite would still pair it with
        // the moved file.
        EXPECT_EQ(ReadBytes(moved.string() + "-wal"), *m_log);
    }

    EXPECT_TRUE(store.Entries().empty());
    ASSERT_TRUE(store.SetInt("levelMax", 1));
    KeyValueStore reopened(file);
    // The damage is reported once, by the store that met it; the next one finds a good file.
    EXPECT_TRUE(reopened.OpenProblem().empty()) << reopened.OpenProblem();
    EXPECT_EQ(reopened.GetInt("levelMax"), 1);
}

TEST_P(DamagedFile, IsLeftAloneWhenMovingAsideIsNotWanted) {
    try {
        KeyValueStore store(file, {.moveAsideIfDamaged = false});
        FAIL() << "opened a damaged file";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find(file.string() + " is damaged ("), std::string::npos) << error.what();
    }
    // The refusal must come before anything is changed, so the file still has the bytes recorded
    // in SetUp.
    EXPECT_EQ(ReadBytes(file), m_bytes);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) {
        ++files;
    }
    // One file, or two with a log: a new store, a renamed file or a leftover of SQLite's own would
    // raise the count.
    EXPECT_EQ(files, m_log ? 2u : 1u) << "nothing may be added or renamed";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(kDamageCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------------------------------

class ScopedEnv {
public:
    // Remembers the variable's value and changes nothing itself, so it must be created before the
    // first setenv. An unset variable leaves m_old empty, while one set to an empty text is
    // remembered as such.
    explicit ScopedEnv(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) {
            m_old = value;
        }
    }
    // Runs on every way out of the test, also when an ASSERT returns early.
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, perhaps over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DefaultPrefsPath, FollowsTheXdgDataHome) {
    ScopedEnv data("XDG_DATA_HOME");
    ScopedEnv home("HOME");
    setenv("HOME", "/home/ana", 1);
    setenv("XDG_DATA_HOME", "/data/ana", 1);
    EXPECT_EQ(DefaultPrefsPath(), fs::path("/data/ana/ravik/prefs.sqlite"));
    // An empty or a relative value counts as unset, so the path falls back to the one under HOME.
    for (const char* ignored : {"", "relative/data"}) {
        SCOPED_TRACE(ignored);
        setenv("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ(DefaultPrefsPath(), fs::path("/home/ana/.local/share/ravik/prefs.sqlite"));
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultPrefsPath(), fs::path("/home/ana/.local/share/ravik/prefs.sqlite"));
}

TEST(ReadOnlyCopy, HoldsTheSavedValuesAndNeverWritesBesideTheFile) {
    TempFolder folder;
    const fs::path file = folder.Path() / "prefs.sqlite" ;
    {
        KeyValueStore store(file);
        store.SetInt("levelMax", 7);
        store.SetFloat("best1", 41.5f);
        store.SetString("percent?#", "50%");
        // Moves everything into the main file, which is then compared byte for byte.
        ASSERT_TRUE(store.Save());
    }
    const std::string before = ReadBytes(file);
    KeyValueStore copy = KeyValueStore::ReadOnlyCopy(file);
    EXPECT_TRUE(copy.IsInMemory());
    EXPECT_EQ(copy.GetInt("levelMax"), 7);
    EXPECT_FLOAT_EQ(copy.GetFloat("best1"), 41.5f);
    EXPECT_EQ(copy.GetString("percent?#"), "50%");
    // A write to the copy succeeds, because "read-only" speaks of the file and not of the store
    // that is returned.
    EXPECT_TRUE(copy.SetInt("levelMax", 9));  // the copy plays on; the file stays as it was
    EXPECT_EQ(ReadBytes(file), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename().string());
    // With one name expected, the order of the directory listing does not matter, and any log or
    // lock file left beside the database would show up here.
    EXPECT_EQ(names, std::vector<std::string>{"prefs.sqlite"});

    WriteBytes(folder.Path() / "junk.sqlite", "not a database at all, just some text long enough");
    // A damaged or a missing file throws here; it is neither moved aside nor replaced by an empty
    // store.
    EXPECT_THROW(KeyValueStore::ReadOnlyCopy(folder.Path() / "junk.sqlite"), StoreError);
    EXPECT_THROW(KeyValueStore::ReadOnlyCopy(folder.Path() / "absent.sqlite"), StoreError);
}

}  // namespace
}  // namespace storage
