/*
 * Runs the preferences command inside the test process, through RunPrefsCommand with string
 * streams, and checks its exit status, its two outputs and the file it leaves behind. The tests
 * share a fixture with a database path in a temporary folder: Ok adds that path to the arguments
 * and expects success, Dump parses what the command prints, and Run is called directly where a
 * failure or a special argument order is under test. Several tests also open the file with
 * KeyValueStore, to prepare values or to check stored ones without relying on dump.
 */
#include "platform/storage/PrefsCommand.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/KeyValueStore.h"
#include "storage/TempFolder.h"

namespace storage {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

struct Result {
    int status;
    std::string out;
    std::string err;
};

class PrefsCommand : public ::testing::Test {
protected:
    Result Run(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunPrefsCommand(args, out, err);
        return {status, out.str(), err.str()};
    }
    // Runs the command on `file` and expects success.
    std::string Ok(std::vector<std::string> args) {
        // Appended last, so arguments containing "--" cannot go through here: the option would
        // then be read as a plain word. Such a test calls Run itself.
        args.push_back("--prefs");
        args.push_back(file.string());
        const Result result = Run(args);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    }
    nlohmann::ordered_json Dump() {
        const std::string out = Ok({"dump"});
        EXPECT_TRUE(out.ends_with("\n"));
        // For empty output both sides wrap to npos and compare equal, so the check for a final
        // newline above is what catches that case.
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "the dump must be one line";
        return nlohmann::ordered_json::parse(out);
    }

    TempFolder folder;
    // Built from folder, so it must be declared after it. The fixture does not create "save"; a
    // test that writes the file by hand makes that folder first.
    fs::path file = folder / "save" / "prefs.sqlite";
};

TEST_F(PrefsCommand, SetThenDumpGivesSortedTypedJson) {
    // Set in an order that is not the sorted one. The expected order is by byte value, with
    // capitals before small letters: BikesUnlocked, RewardLevel, TotalCash, best1, levelMax.
    Ok({"set", "levelMax", "int", "3"});
    Ok({"set", "best1", "float", "12.5"});
    Ok({"set", "BikesUnlocked", "text", "0 3 5"});
    Ok({"set", "RewardLevel", "text", ",4,9"});
    Ok({"set", "TotalCash", "int", "-20"});
    const auto dump = Dump();
    const auto expected = nlohmann::ordered_json::parse(R"({
        "BikesUnlocked": {"type": "text", "value": "0 3 5"},
        "RewardLevel": {"type": "text", "value": ",4,9"},
        "TotalCash": {"type": "int", "value": -20},
        "best1": {"type": "float", "value": 12.5},
        "levelMax": {"type": "int", "value": 3}})");
    EXPECT_EQ(dump, expected) << dump.dump();  // ordered_json: equal only in the same key order

    KeyValueStore store(file);
    EXPECT_EQ(store.GetInt("levelMax"), 3);
    EXPECT_EQ(store.GetFloat("best1"), 12.5f);
    EXPECT_EQ(store.GetString("BikesUnlocked"), "0 3 5");
}

TEST_F(PrefsCommand, DumpedFloatsReadBackAsTheSameFloat) {
    // Edge cases of float: 1e-45f becomes the smallest subnormal, and 16777217 (2^24 + 1) has no
    // float of its own and is stored as 16777216.
    const std::vector<float> values = {0.1f, 12.345f, 1.0f / 3.0f, -0.0f, 1e-45f, std::numeric_limits<float>::min(),
                                       std::numeric_limits<float>::max(), 16777217.0f, 600.0f};
    {
        // The inner block closes this store before the command opens the same file.
        KeyValueStore store(file);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ASSERT_TRUE(store.SetFloat("f" + std::to_string(i), values[i]));
        }
        // JSON has no number for NaN or the infinities, so these two are expected back as strings.
        ASSERT_TRUE(store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN()));
        ASSERT_TRUE(store.SetFloat("inf", -std::numeric_limits<float>::infinity()));
    }
    const auto dump = Dump();
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        const auto& entry = dump.at("f" + std::to_string(i));
        EXPECT_EQ(entry.at("type"), "float");
        ASSERT_TRUE(entry.at("value").is_number());
        const auto readBack = static_cast<float>(entry.at("value").get<double>());
        // Compares bits because == would accept 0.0 for -0.0 and lose the sign unnoticed.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(readBack), std::bit_cast<std::uint32_t>(values[i]));
    }
    EXPECT_EQ(dump.at("nan").at("value"), "NaN");
    EXPECT_EQ(dump.at("inf").at("value"), "-Infinity");
    // What dump writes, set accepts.
    Ok({"set", "inf2", "float", "-Infinity"});
    // 1.4e-45 is a rounded decimal for the smallest subnormal; it must parse to the same float as
    // 1e-45f and not be refused as out of range.
    Ok({"set", "small", "float", "1.4e-45"});
    KeyValueStore store(file);
    EXPECT_EQ(store.GetFloat("inf2"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(store.GetFloat("small"), 1e-45f);
}

TEST_F(PrefsCommand, DumpShowsBytesThatAreNotUtf8InsteadOfFailing) {
    {
        KeyValueStore store(file);
        // 0xff occurs nowhere in UTF-8, and 0xe9 opens a three-byte sequence that is cut off here.
        // Each is expected as one U+FFFD, in the key as well as in the value.
        ASSERT_TRUE(store.SetString("raw\xff", "caf\xe9"));
    }
    const auto dump = Dump();
    EXPECT_EQ(dump, nlohmann::ordered_json::parse(R"({"raw\ufffd":{"type":"text","value":"caf\ufffd"}})"));
}

TEST_F(PrefsCommand, SetReplacesAndDeleteRemoves) {
    Ok({"set", "CheckPoint3", "text", "CP1"});
    // The same key with another type: the int must take the place of the text, not stand beside
    // it.
    Ok({"set", "CheckPoint3", "int", "2"});
    Ok({"set", "levelMax", "int", "5"});
    Ok({"delete", "CheckPoint3"});
    Ok({"delete", "CheckPoint3"});  // already gone: nothing to do, not an error
    EXPECT_EQ(Dump(), nlohmann::ordered_json::parse(R"({"levelMax":{"type":"int","value":5}})"));
    // "--" lets a text start with two dashes; --prefs may come first.
    const Result result = Run({"set", "--prefs", file.string(), "--", "note", "text", "--not-an-option"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(KeyValueStore(file).GetString("note"), "--not-an-option");
    Ok({"delete", "levelMax"});
    Ok({"delete", "note"});
    // With the last key gone the dump is an empty object, not an empty line or an error.
    EXPECT_EQ(Dump(), nlohmann::ordered_json::object());
}

TEST_F(PrefsCommand, BadArgumentsAndMissingFilesExitWithTwo) {
    const std::string missing = (folder / "nowhere" / "prefs.sqlite").string();
    // The file must exist, or the dump and delete cases would fail for its absence and not for
    // their arguments. The entry also shows at the end that nothing was changed.
    Ok({"set", "levelMax", "int", "3"});
    const std::string f = file.string();
    // Covers a missing or unknown command, surplus and missing words, a repeated or incomplete
    // option, bad values, an unknown type, an empty key and an absent file. 2147483648 is one
    // above the largest 32-bit int, and 1e39 exceeds the largest float, about 3.4e38.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"dump", "extra", "--prefs", f},
        {"dump", "--verbose", "--prefs", f},
        {"dump", "--prefs"},
        {"dump", "--prefs", f, "--prefs", f},
        {"set", "k", "int", "--prefs", f},
        {"set", "k", "int", "12x", "--prefs", f},
        {"set", "k", "int", "", "--prefs", f},
        {"set", "k", "int", "2147483648", "--prefs", f},
        {"set", "k", "int", "1.5", "--prefs", f},
        {"set", "k", "float", "abc", "--prefs", f},
        {"set", "k", "float", "1e39", "--prefs", f},
        {"set", "k", "float", " 1", "--prefs", f},
        {"set", "k", "bool", "1", "--prefs", f},
        {"set", "", "int", "1", "--prefs", f},
        {"delete", "--prefs", f},
        {"delete", "a", "b", "--prefs", f},
        {"dump", "--prefs", missing},
        {"delete", "levelMax", "--prefs", missing},
    };
    for (const auto& args : cases) {
        // Brackets keep empty words and leading blanks visible in the trace, as in
        // [set][k][int][].
        std::string joined;
        for (const auto& word : args) {
            joined += "[" + word + "]";
        }
        SCOPED_TRACE(joined);
        const Result result = Run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with("prefs: ")) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
    EXPECT_FALSE(fs::exists(folder / "nowhere")) << "dump and delete must never create a file";
    // None of the bad sets wrote anything.
    EXPECT_EQ(Dump(), nlohmann::ordered_json::parse(R"({"levelMax":{"type":"int","value":3}})"));
}

TEST_F(PrefsCommand, ADamagedFileIsReportedAndLeftInPlace) {
    fs::create_directories(file.parent_path());
    WriteBytes(file, "not a database at all, but somebody's bytes");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"dump", "--prefs", file.string()},
             {"set", "k", "int", "1", "--prefs", file.string()},
             {"delete", "k", "--prefs", file.string()}}) {
        SCOPED_TRACE(args[0]);
        const Result result = Run(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(file.string()), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadBytes(file), "not a database at all, but somebody's bytes");
    // Exactly one entry in the folder: no journal, backup or renamed copy may appear beside the
    // damaged file.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PrefsCommand, WithoutPrefsUsesThePlayersStore) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. The pointer is still
    // tested for null later, to tell an unset variable from an empty one.
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    const Result set = Run({"set", "SelectedBike", "int", "2"});
    const Result dump = Run({"dump"});
    // Restored before the assertions: a failing ASSERT leaves the test at once, and later tests
    // would then run with the changed variable.
    if (old != nullptr) {
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    ASSERT_EQ(set.status, 0) << set.err;
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, "{\"SelectedBike\":{\"type\":\"int\",\"value\":2}}\n");
    EXPECT_EQ(KeyValueStore(folder / "ravik" / "prefs.sqlite").GetInt("SelectedBike"), 2);
}

}  // namespace
}  // namespace storage
