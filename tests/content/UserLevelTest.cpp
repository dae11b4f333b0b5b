// Levels from outside the data folder: a built-in level passes as a user level, and hostile
// texts are refused by the check before the loader builds anything from them.

#include <gtest/gtest.h>

#include "content/Content.h"
#include "content/UserLevel.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Files.h"
#include "platform/engine/Log.h"

namespace {

using content::UserLevelLimits;

// EXPECT_TRUE records the failure and goes on, since the ASSERT macros cannot be used in a
// function that returns a value. An unreadable file therefore gives an empty text, which the
// caller's own checks then have to deal with.
std::string LevelText(int number) {
    std::string error;
    std::optional<std::string> text = engine::ReadTextFile(content::LevelFile(number), error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

// A level root holding `children`.
std::string WithChildren(const std::string& children) {
    // The text is pasted between the brackets as it is, so callers pass comma-separated objects
    // without brackets of their own. An argument of {},{} gives a root with two empty children.
    return R"({"name":"Hostile","tag":"Level","children":[)" + children + "]}";
}

TEST(UserLevel, ABuiltInLevelPassesAndItsCompactTextReadsTheSame) {
    for (int n : {1, 14}) {
        SCOPED_TRACE(n);
        const std::string text = LevelText(n);
        std::string error;
        std::optional<std::string> compact = content::CompactUserLevel(text, "mine.json", error);
        ASSERT_TRUE(compact) << error;
        EXPECT_LT(compact->size(), text.size());
        std::optional<engine::Template> level = content::ParseUserLevel(*compact, "download", error);
        ASSERT_TRUE(level) << error;
        // The template must carry the shared constant as its name for both levels, whichever
        // number the text came from.
        EXPECT_EQ(level->name(), content::kUserLevelTemplate);
    }
}

TEST(UserLevel, HostileTextsAreRefusedWithWhatIsWrong) {
    std::string manyObjects;
    // The comma goes before every item but the first, so three rounds would give {},{},{}. The
    // 5000 objects take 14,999 bytes, well under the 65,536 byte limit, so the object count is
    // what gets refused.
    for (int i = 0; i < 5000; ++i) manyObjects += std::string(i ? "," : "") + "{}";
    std::string millionObjects;
    millionObjects.reserve(3000000);
    for (int i = 0; i < 1000000; ++i) millionObjects += std::string(i ? "," : "") + "{}";
    std::string manyValues = "[";
    // 30,000 ones and their commas come to about 60,000 bytes, still under the size limit, so this
    // text reaches the check on the number of values.
    for (int i = 0; i < 30000; ++i) manyValues += std::string(i ? "," : "") + "1";
    manyValues += "]";
    std::string nestedObjects = R"({"name":"a"})";
    // Each round makes the previous text the only child of a new object. Forty rounds around the
    // first object give 41 levels, past the limit of 24.
    for (int i = 0; i < 40; ++i) nestedObjects = R"({"name":"a","children":[)" + nestedObjects + "]}";

    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"deep nesting", std::string(30000, '[') + std::string(30000, ']'), "not a level file"},
        {"nesting within the parser's reach", std::string(300, '[') + std::string(300, ']'), "not an object"},
        {"deep objects", nestedObjects, "nested deeper than 24"},
        {"a million objects", WithChildren(millionObjects), "bytes; a user level may have at most 65536"},
        {"many objects", WithChildren(manyObjects), "more than 2000 objects"},
        {"many values", R"({"name":"x","note":)" + manyValues + "}", "more than 20000 values"},
        {"huge number", WithChildren(R"({"name":"StartPosition","position":[1e300,0,0]})"),
         "level.children[0].position[0]: the number 1e+300 is outside"},
        {"long text", WithChildren(R"({"name":")" + std::string(5000, 'x') + R"("})"), "a text longer than 1024 bytes"},
        {"rich finish", WithChildren(R"({"name":"Finish","components":[{"type":"FinishTrigger","totalCheckPoints":1000}]})"),
         "a finish pays for at most 10 checkpoints"},
        {"not JSON", "Level1 please", "not a level file"},
        {"no level rules", WithChildren(R"({"name":"StartPosition"})"), "Finish"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(content::ParseUserLevel(c.text, "user level L9", error));
        // rfind with position 0 can match only at the start, so the error has to open with the
        // label given to the parser.
        EXPECT_EQ(error.rfind("user level L9", 0), 0u) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(UserLevel, ASoundNameCannotReachOutsideTheAudioFolder) {
    for (const char* name : {"../../../etc/passwd", "/etc/hostname", ".hidden", "a/b", ""}) {
        // A new capture for each name keeps the message logged for one name from satisfying the
        // check for the next.
        engine::Log::Capture log;
        EXPECT_FALSE(audio::AudioClip::LoadNamed(name)) << name;
        EXPECT_TRUE(log.ContainsSubstring("is not a sound name")) << name;
    }
}

}  // namespace
