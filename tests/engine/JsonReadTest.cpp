/*
 * Holds the quick JSON reader to the results of nlohmann's parser. ReadPlainJson either returns a
 * tree or returns nothing, which hands the text back to the full parser. ExpectAgrees runs a text
 * through the quick reader, checks which of the two happened and, if there is a tree, has Same
 * compare it with nlohmann's. The tests feed it the game's data files, awkward numbers, broken or
 * unusual texts and deep nesting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine/JsonRead.h"

using Json = nlohmann::ordered_json;

namespace {

// The same tree down to the bits: member order, number kinds and every double's bit pattern
// (operator== would take -0.0 for 0.0 and 1 for 1.0).
::testing::AssertionResult Same(const Json& a, const Json& b, const std::string& at = "$") {
    // Comes first because nlohmann stores signed, unsigned and floating numbers as separate types;
    // past this line both sides are of one kind.
    if (a.type() != b.type()) return ::testing::AssertionFailure() << at << ": " << a.type_name() << " vs " << b.type_name();
    switch (a.type()) {
    case Json::value_t::object: {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": " << a.size() << " vs " << b.size() << " members";
        // An ordered_json object iterates in insertion order, so stepping both together compares
        // the order too. The size check above keeps ib from running past its end.
        auto ia = a.items().begin(), ib = b.items().begin();
        for (; ia != a.items().end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return ::testing::AssertionFailure() << at << ": key " << ia.key() << " vs " << ib.key();
            // The path grows with the descent, so a failure deep inside names its place, such as
            // $.a[0].
            if (auto r = Same(ia.value(), ib.value(), at + "." + ia.key()); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    case Json::value_t::array:
        if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": " << a.size() << " vs " << b.size() << " items";
        for (std::size_t i = 0; i < a.size(); ++i)
            if (auto r = Same(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
        return ::testing::AssertionSuccess();
    case Json::value_t::number_float: {
        const double x = a.get<double>(), y = b.get<double>();
        if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << at << ": " << x << " vs " << y;
        return ::testing::AssertionSuccess();
    }
    default:
        if (a != b) return ::testing::AssertionFailure() << at << ": " << a.dump() << " vs " << b.dump();
        return ::testing::AssertionSuccess();
    }
}

// What the quick reader gives must be what nlohmann gives; what it hands back is nlohmann's to
// accept or refuse.
void ExpectAgrees(const std::string& text, bool readsItself) {
    // Only the first 200 characters go into the trace, since whole data files pass through here.
    SCOPED_TRACE(text.size() < 200 ? text : text.substr(0, 200));
    const std::optional<Json> quick = engine::ReadPlainJson(text, 128);
    EXPECT_EQ(quick.has_value(), readsItself);
    // A text handed back has no tree to compare; whether nlohmann accepts or refuses it does not
    // matter here.
    if (!quick) return;
    Json full;
    // Fails if the quick reader accepted a text that the full parser rejects.
    ASSERT_NO_THROW(full = Json::parse(text));
    EXPECT_TRUE(Same(*quick, full));
}

}  // namespace

TEST(JsonRead, EveryGameFileReadsAsTheFullParserReadsIt) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(RAVIK_SOURCE_DIR) + "/data")) {
        if (entry.path().extension() != ".json") continue;
        // Binary mode keeps the bytes as they are on disk, without line-ending conversion.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        SCOPED_TRACE(entry.path().string());
        ExpectAgrees(text.str(), true);
        ++files;
    }
    // Guards against an empty walk, which would otherwise pass without having compared anything.
    EXPECT_GT(files, 14);
}

TEST(JsonRead, NumbersKeepTheirKindAndBits) {
    // Includes the limits of 64-bit whole numbers, which must stay whole, and 9007199254740993,
    // which is 2^53 + 1 and would change if it went through a double.
    const char* numbers[] = {
        "0", "-0", "0.0", "-0.0", "7", "-7", "0.1", "-0.30000000000000004", "1e3", "1E-3", "2.5e+2", "123456789.123456789",
        "3.4028234663852886e38", "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324", "1e-310",
        "0.000000000000000000000000000000000000000000001", "18446744073709551615", "-9223372036854775808",
        "9223372036854775808", "9007199254740993", "-9007199254740993", "1.00000000000000011102230246251565404236316680908203125",
    };
    for (const char* n : numbers) {
        ExpectAgrees(n, true);
        // The same number once more, now ended by a comma and by a brace instead of the end of the
        // text: 7 becomes [7, {"v": 7}].
        ExpectAgrees(std::string("[") + n + ", {\"v\": " + n + "}]", true);
    }
}

TEST(JsonRead, HandsBackWhatTheFullParserMustRead) {
    struct Case {
        const char* text;
        bool readsItself;
    };
    const Case cases[] = {
        // Whitespace, literals, empty containers and a repeated key (first place, last value).
        {" \t\r\n{ \"a\" : [ true , false , null , [ ] , { } ] } \n", true},
        {R"({"a": 1, "b": 2, "a": [3]})", true},
        {R"("~ printable \u007f-free text")", false},
        // Out of range for a whole number or a double: nlohmann's own conversions decide.
        {"18446744073709551616", false},
        {"-9223372036854775809", false},
        {"1e400", false},
        {"-1e400", false},
        {"1e-400", false},
        // Escapes and bytes past ASCII in a string, checked by the full parser.
        {R"(["a\nb"])", false},
        {"[\"caf\xc3\xa9\"]", false},
        {"[\"\xff\"]", false},
        {"[\"tab\there\"]", false},
        {"\xef\xbb\xbf{}", false},
        // Broken texts.
        {"", false},
        {"  ", false},
        {"{", false},
        {R"({"a" 1})", false},
        {R"({"a": 1,})", false},
        {"[1,]", false},
        {"[1 2]", false},
        {"{} {}", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[-]", false},
        {"[1e]", false},
        {"[+1]", false},
        {"[tru]", false},
        {"[truex]", false},
        {"[nan]", false},
        {"[\"open]", false},
        {"{1: 2}", false},
        {"// note\n{}", false},
    };
    for (const Case& c : cases) ExpectAgrees(c.text, c.readsItself);
}

TEST(JsonRead, NestingPastTheLimitIsHandedBack) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit itself is allowed: 128 levels are read, 129 are handed back.
    EXPECT_TRUE(engine::ReadPlainJson(nested(128), 128));
    EXPECT_FALSE(engine::ReadPlainJson(nested(129), 128));
    EXPECT_FALSE(engine::ReadPlainJson(std::string(100000, '{'), 128));
    // Brackets inside a string do not count. The real nesting is object, array, array, object,
    // which makes 4; the next text adds one more array and reaches 5.
    EXPECT_TRUE(engine::ReadPlainJson(R"({"[[[[": [[{"a": 1}]]})", 4));
    EXPECT_FALSE(engine::ReadPlainJson(R"({"a": [[{"b": [1]}]]})", 4));
}
