// The player's settings file: where it lives, what it holds, what a broken one does, and that a
// write replaces it whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "platform/services/PlayerSettings.h"

using services::PlayerSettings;

namespace {

// Copies the stream's buffer in one go, so line ends and the final newline stay as they are on
// disk. A file that cannot be opened gives an empty text.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(PlayerSettings, LiveUnderTheConfigFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(services::PlayerSettingsFile(), "/tmp/cfg/ravik/settings.json");
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // ignored, as the base-directory rules ask
    // The fallback depends on the home folder of whoever runs the test, so only the path's end is
    // checked: .config, one folder below it, then settings.json.
    EXPECT_EQ(services::PlayerSettingsFile().filename(), "settings.json");
    EXPECT_EQ(services::PlayerSettingsFile().parent_path().parent_path().filename(), ".config");
    // The environment belongs to the whole process, so it is put back for later tests. A variable
    // that was unset must be unset again, since an empty value is not the same state.
    if (saved)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(PlayerSettings, ReadWhatTheyHoldAndKeepDefaultsForTheRest) {
    auto load = services::ParsePlayerSettings(R"({"controls": {"brake": ["Space"]}, "volume": 0.25,
        "window": {"width": 1024, "fullscreen": true}})", "s.json");
    EXPECT_EQ(load.problem, "");
    EXPECT_FLOAT_EQ(load.settings.volume, 0.25f);
    EXPECT_EQ(load.settings.quality, "");  // not chosen: the graphics driver decides
    EXPECT_EQ(load.settings.windowWidth, 1024);
    // The window object gives a width but no height, so defaults apply per member, not per object.
    EXPECT_EQ(load.settings.windowHeight, 720);
    EXPECT_TRUE(load.settings.fullscreen);
    EXPECT_EQ(load.settings.controls[input::Action::Brake].keys, std::vector<input::Key>{input::Key::Space});
    // Naming Brake in the file must not clear the keys of an action it leaves out.
    EXPECT_EQ(load.settings.controls[input::Action::Accelerate].keys,
              (std::vector<input::Key>{input::Key::UpArrow, input::Key::W}));
}

TEST(PlayerSettings, EveryBadMemberIsNamedAndKeepsItsDefault) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // The first five texts are valid JSON with one bad member each, the sixth does not parse, and
    // the last parses but is not an object.
    const Case cases[] = {
        {R"({"volume": 2})", "s.json: volume: expected a number from 0 to 1"},
        {R"({"quality": "ultra"})", "s.json: quality: expected \"low\" or \"high\""},
        {R"({"window": {"width": 10}})", "s.json: window.width: expected a whole number of pixels from 320 to 16384"},
        {R"({"window": {"fullscreen": "yes"}})", "s.json: window.fullscreen: expected true or false"},
        {R"({"controls": {"fly": ["F"]}})", "s.json: controls: fly: unknown action"},
        {R"({"volume": })", "s.json: parse error"},
        {R"([1, 2])", "s.json: expected an object; the default settings are used and the file is left as it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto load = services::ParsePlayerSettings(c.text, "s.json");
        // rfind from position 0 can match only at the start, so this is a prefix test. Details may
        // follow the expected words, as after "parse error".
        EXPECT_EQ(load.problem.rfind(c.problem, 0), 0u) << load.problem;
        // Comparing the JSON forms covers all the written members at once, not just the one named
        // in the case.
        EXPECT_EQ(load.settings.ToJson(), PlayerSettings().ToJson());
    }
    // Several problems: one line each, and the good members still count.
    auto both = services::ParsePlayerSettings(R"({"volume": -1, "quality": "low", "window": 3})", "s.json");
    // An exact match: problems are joined by a newline with none at the end, and the good quality
    // member between the two adds no line.
    EXPECT_EQ(both.problem, "s.json: volume: expected a number from 0 to 1\ns.json: window: expected an object");
    EXPECT_EQ(both.settings.quality, "low");
}

TEST(PlayerSettings, SaveWritesTheWholeFileAndItReadsBack) {
    servicestest::TempDir dir;
    // The "nested" folder does not exist yet, so saving has to create it.
    const auto file = dir.Path() / "nested" / "settings.json";
    EXPECT_FALSE(services::LoadPlayerSettings(file).found);
    PlayerSettings s;
    s.volume = 0.5f;
    s.quality = "low";
    s.windowWidth = 800;
    s.windowHeight = 600;
    s.controls[input::Action::Accelerate].keys = {input::Key::K};
    std::string error;
    ASSERT_TRUE(services::SavePlayerSettings(file, s, error)) << error;
    auto back = services::LoadPlayerSettings(file);
    EXPECT_TRUE(back.found);
    EXPECT_EQ(back.problem, "");
    EXPECT_EQ(back.settings.ToJson(), s.ToJson());
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    // A folder in the file's place: the write fails with the reason, and nothing is lost.
    const auto blocked = dir.Path() / "blocked";
    // The folder in the way has a child, so the check after the failed save can tell whether its
    // contents were touched.
    std::filesystem::create_directories(blocked / "settings.json" / "inside");
    EXPECT_FALSE(services::SavePlayerSettings(blocked / "settings.json", s, error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(blocked / "settings.json" / "inside"));
    // Fixes the exact layout on disk, an indent of two spaces and a closing newline, and shows
    // that the failed save elsewhere left the first file alone.
    EXPECT_EQ(ReadAll(file), s.ToJson().dump(2) + "\n");
}
