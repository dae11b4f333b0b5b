// The JSON writer's wire conventions and the reader's error reports.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/services/Json.h"

using services::Json;
using services::ParseJson;
using services::ParseJsonDroppingDeepEntries;
using services::WriteJson;
using services::WriteJsonString;

TEST(JsonWriter, EscapesStringsAsTheServicesExpect) {
    struct Case {
        // A std::string, so that the case with a NUL inside can give its length, 3; taken from the
        // bare literal the text would end after "a".
        std::string text;  // UTF-8 input
        std::string written;
    };
    // Code points above U+FFFF become a surrogate pair. For f0 9f 98 80, which is U+1F600,
    // subtracting 0x10000 leaves 0xF600; its upper bits 0x3D give d83d and its lower ten bits
    // 0x200 give de00. Among the ill-formed cases are a sequence cut short, an overlong form (c0
    // af), an encoded surrogate (ed a0 80) and a value above U+10FFFF (f4 90 80 80). Their 2, 2, 3
    // and 4 bytes give as many replacements.
    const std::vector<Case> cases = {
        {"plain ASCII / ~", "\"plain ASCII / ~\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"\x01\x1f", "\"\\u0001\\u001f\""},
        {"\x7f", "\"\\u007f\""},
        {"caf\xc3\xa9", "\"caf\\u00e9\""},
        {"\xc2\xa0", "\"\\u00a0\""},
        {"\xe2\x82\xac", "\"\\u20ac\""},
        {"\xef\xbf\xbf", "\"\\uffff\""},
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},
        {"\xf4\x8f\xbf\xbf", "\"\\udbff\\udfff\""},
        // Ill-formed UTF-8: each bad byte becomes U+FFFD and the text after it survives.
        {"a\xff" "b", "\"a\\ufffdb\""},
        {"\xe2\x82", "\"\\ufffd\\ufffd\""},
        {"\xc0\xaf", "\"\\ufffd\\ufffd\""},
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},
    };
    for (const Case& c : cases) {
        // The written form labels the case because it is ASCII, while the input may hold control
        // characters or broken UTF-8.
        SCOPED_TRACE(c.written);
        EXPECT_EQ(WriteJsonString(c.text), c.written);
        EXPECT_EQ(WriteJson(Json(c.text)), c.written);
    }
    // Member names are escaped the same way.
    Json object = Json::object();
    object["k\n\xc3\xa9"] = 1;
    EXPECT_EQ(WriteJson(object), "{\"k\\n\\u00e9\":1}");
}

// Integers keep all their digits up to both 64-bit limits. Doubles get a short form that still
// reads back as the same value, checked down to the smallest subnormal, 5e-324, and up to the
// largest finite double. NaN and infinity have no JSON form and become null.
TEST(JsonWriter, WritesNumbersInvariantAndRoundTrip) {
    struct Case {
        Json value;
        std::string written;
    };
    const std::vector<Case> cases = {
        {Json(0), "0"},
        {Json(-25), "-25"},
        {Json(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
        {Json(0.1), "0.1"},
        {Json(-1.5), "-1.5"},
        {Json(2.0), "2"},
        {Json(1.0 / 3.0), "0.3333333333333333"},
        {Json(1e21), "1e+21"},
        {Json(1.5e-7), "1.5e-07"},
        {Json(5e-324), "5e-324"},
        {Json(1.7976931348623157e308), "1.7976931348623157e+308"},
        {Json(-0.0), "-0.0"},
        {Json(std::nan("")), "null"},
        {Json(std::numeric_limits<double>::infinity()), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(WriteJson(c.value), c.written);
        // Integer cases are covered by their text alone, and null cannot give back a NaN or an
        // infinity, so only finite doubles are read again.
        if (c.value.is_number_float() && std::isfinite(c.value.get<double>())) {
            auto back = ParseJson(c.written);
            ASSERT_TRUE(back.ok()) << back.error;
            EXPECT_EQ(back.value->get<double>(), c.value.get<double>());
            // -0.0 == 0.0 holds, so the comparison above would not notice a lost sign.
            EXPECT_EQ(std::signbit(back.value->get<double>()), std::signbit(c.value.get<double>()));
        }
    }
}

// The names are not in alphabetical order, at the top level or in "mid", so an object type that
// sorts its members would fail here. Binary data is written as an array of byte values.
TEST(JsonWriter, WritesCompactlyInInsertionOrder) {
    Json value = Json::object();
    value["zeta"] = true;
    value["alpha"] = Json::array({1, false, nullptr, "x", Json::object()});
    value["mid"] = Json::object({{"b", 2.5}, {"a", Json::array()}});
    value["bin"] = Json::binary({1, 255});
    EXPECT_EQ(WriteJson(value),
              "{\"zeta\":true,\"alpha\":[1,false,null,\"x\",{}],\"mid\":{\"b\":2.5,\"a\":[]},\"bin\":[1,255]}");
    EXPECT_EQ(WriteJson(Json()), "null");
}

// Whitespace around the text is accepted and not kept, so the rewritten text equals the input
// without its outer spaces. The escaped surrogate pair is joined into one four-byte UTF-8
// character.
TEST(JsonReader, KeepsMemberOrderAndReadsBackWhatWasWritten) {
    const std::string text = " {\"z\":1,\"a\":{\"y\":\"\\u00e9\\ud83d\\ude00\",\"b\":[1.25,-3]},\"m\":null} ";
    auto parsed = ParseJson(text);
    ASSERT_TRUE(parsed) << parsed.error;
    std::vector<std::string> keys;
    for (auto it = parsed.value->begin(); it != parsed.value->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ((*parsed.value)["a"]["y"].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(WriteJson(*parsed.value), "{\"z\":1,\"a\":{\"y\":\"\\u00e9\\ud83d\\ude00\",\"b\":[1.25,-3]},\"m\":null}");
    EXPECT_TRUE(parsed.error.empty());
}

TEST(JsonReader, ReportsWhereATextIsMalformed) {
    struct Case {
        std::string text;
        std::string errorPart;
        std::size_t offset;
    };
    const std::vector<Case> cases = {
        {"", "line 1, column 1", 0},
        {"{\"a\":}", "line 1, column 6", 5},
        {"[1,2", "unexpected end of input", 4},
        {"{\"a\":1} x", "line 1, column 9", 8},
        {"{\n  \"a\": tru }", "line 2, column 11", 12},
        {"\"bad \xff byte\"", "ill-formed UTF-8", 5},
        {"ok", "line 1, column 1", 0},
        {std::string(600, '['), "nested deeper than 512 levels", 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto parsed = ParseJson(c.text);
        EXPECT_FALSE(parsed.ok());
        EXPECT_FALSE(parsed.value.has_value());
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
        // The library's own exception prefix must not show through in the message.
        EXPECT_EQ(parsed.error.find("[json.exception"), std::string::npos) << parsed.error;
        if (c.text.size() < 100) {
            EXPECT_EQ(parsed.offset, c.offset) << parsed.error;
        }
    }
    // Brackets inside strings do not count as nesting, and 512 levels still read.
    std::string deep = std::string(512, '[') + std::string(512, ']');
    // Exactly 512 levels is the deepest text accepted; the 513th bracket is what fails in the
    // table above.
    EXPECT_TRUE(ParseJson(deep).ok());
    EXPECT_TRUE(ParseJson("\"" + std::string(2000, '[') + "\"").ok());
}

// Too much nesting costs the entry of the outermost list that contains it, not the whole reply.
TEST(JsonReader, ListRepliesLoseOnlyTheEntriesNestedTooDeep) {
    // nest(2) gives "[[1]]"; nestObjects(2) gives {"a":{"a":1}}, nesting without any list.
    const auto nest = [](int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
    const auto nestObjects = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += R"({"a":)";
        return text + "1" + std::string(levels, '}');
    };
    struct Case {
        std::string text;
        std::string read;  // the text of what was read; empty: a failure
        std::size_t dropped;
    };
    // In the third case the deep value sits in an inner list, yet that whole inner list goes, as
    // one entry of "a", leaving [3] and a count of 1. In the second case two entries of the same
    // list go, one of them only just too deep. Where no open list surrounds the deep part, or the
    // text breaks off, the read fails and the count is 0.
    const std::vector<Case> cases = {
        {R"({"scores":[{"p":1},{"p":2,"fields":)" + nest(600) + R"(},{"p":3}],"n":3})",
         R"({"scores":[{"p":1},{"p":3}],"n":3})", 1},
        {"[1," + nest(700) + ",2," + nest(513) + "]", "[1,2]", 2},
        {R"({"a":[[)" + nest(600) + R"(],3]})", R"({"a":[3]})", 1},
        {R"({"fields":)" + nestObjects(600) + "}", "", 0},                // no list holds it
        {R"({"scores":[{"p":1}],"x":)" + nestObjects(600) + "}", "", 0},  // after the list, outside it
        {R"({"scores":[{"p":1},)" + nest(600), "", 0},               // and the text must still be JSON
        {R"({"scores":[{"p":1}]})", R"({"scores":[{"p":1}]})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        // No case expects 99, so the comparison at the end shows that the function sets the count
        // itself, on failure too.
        std::size_t dropped = 99;
        auto parsed = ParseJsonDroppingDeepEntries(c.text, &dropped);
        if (c.read.empty()) {
            EXPECT_FALSE(parsed.ok());
            EXPECT_FALSE(parsed.error.empty());
        } else {
            ASSERT_TRUE(parsed.ok()) << parsed.error;
            EXPECT_EQ(WriteJson(*parsed.value), c.read);
        }
        EXPECT_EQ(dropped, c.dropped);
    }
}
