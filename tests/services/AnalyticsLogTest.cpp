// The local analytics sink: one JSON line per event, written as it happens, rotated when full;
// the tail reader and its command; progression events reaching the file through Analytics.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/services/Analytics.h"
#include "platform/services/AnalyticsLog.h"
#include "services/TempDir.h"

using services::AnalyticsLog;

namespace {

// A file that cannot be opened gives an empty list. A last line without a newline still counts, so
// a partly written event would show up.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> Names(const std::vector<AnalyticsLog::Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
}

}  // namespace

TEST(AnalyticsLog, EachEventIsOneJsonLineOnDiskAtOnce) {
    servicestest::TempDir dir;
    // The test does not create the "ravik" folder; the log has to do so for the first Append to
    // succeed.
    const auto file = dir.Path() / "ravik" / "analytics.jsonl";
    AnalyticsLog log(file);
    ASSERT_TRUE(log.Append("progression", "Crashed Level 53", "Complete"));
    // Already on disk while the writer lives: a kill loses nothing written before it.
    auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 1u);
    // The match runs to the closing brace, which fixes the order kind, name, value and rules out
    // further members after them. The rfind at position 0 below is a starts-with test: time comes
    // first.
    EXPECT_NE(lines[0].find(R"("kind":"progression","name":"Crashed Level 53","value":"Complete"})"), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].rfind(R"({"time":")", 0), 0u) << lines[0];
    ASSERT_TRUE(log.Append("attribution", "connect", "Google Play"));
    std::vector<std::string> problems;
    auto events = AnalyticsLog::Tail(file, 10, problems);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, "attribution");
    EXPECT_EQ(events[1].value, "Google Play");
    EXPECT_EQ(events[0].time.size(), 24u) << events[0].time;  // 2026-12-25T03:01:02.120Z
    EXPECT_TRUE(problems.empty());
}

// A line here takes about 93 bytes, so a file of at most 1000 bytes holds ten events and the two
// files together twenty. Of the 25 written, the oldest are therefore gone. The twelve asked for
// cannot come from one file: the first must be Event14 (25 - 12 + 1), which shows that the tail
// continued into the rotated file and joined the two in order of writing.
TEST(AnalyticsLog, RotatesWhenFullAndTheTailReadsAcrossBothFiles) {
    servicestest::TempDir dir;
    const auto file = dir.Path() / "analytics.jsonl";
    AnalyticsLog log(file, 1000);  // about ten events a file
    for (int i = 1; i <= 25; ++i) ASSERT_TRUE(log.Append("progression", "Event" + std::to_string(i), "Complete"));
    EXPECT_LE(std::filesystem::file_size(file), 1000u);
    EXPECT_LE(std::filesystem::file_size(AnalyticsLog::RotatedFile(file)), 1000u);
    std::vector<std::string> problems;
    auto events = AnalyticsLog::Tail(file, 12, problems);
    ASSERT_EQ(events.size(), 12u);
    EXPECT_EQ(events.front().name, "Event14");
    EXPECT_EQ(events.back().name, "Event25");
}

TEST(AnalyticsLog, TheTailSkipsLinesThatAreNotEventsAndSaysWhere) {
    servicestest::TempDir dir;
    // Five lines, of which only the first is an event: then text that is not JSON, a name that is
    // a number, a line one byte over the limit, and a last line that breaks off inside a member
    // name without a newline.
    const auto file = dir.Write("analytics.jsonl",
                                R"({"time":"t","kind":"progression","name":"Complete","value":"Complete"})"
                                "\nnot json\n"
                                R"({"time":"t","kind":"progression","name":5,"value":"Complete"})"
                                "\n" +
                                    std::string(AnalyticsLog::kMaxLineBytes + 1, 'x') +
                                    "\n"
                                    R"({"time":"t","kind":"progression","name":"Completed Level 31","valu)");
    std::vector<std::string> problems;
    auto events = AnalyticsLog::Tail(file, 10, problems);
    EXPECT_EQ(Names(events), (std::vector<std::string>{"Complete"}));
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find(file.string() + " line 2: not a JSON object"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("line 3: member \"name\""), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("line 4: longer than"), std::string::npos) << problems[2];
    EXPECT_NE(problems[3].find("line 5"), std::string::npos) << problems[3];  // cut short by a kill
}

TEST(AnalyticsLog, ProgressionEventsReachTheFileInUse) {
    servicestest::TempDir dir;
    const auto file = dir.Path() / "analytics.jsonl";
    services::Analytics::UseFile(file);
    services::Analytics::ProgressionEvent(services::ProgressionStatus::Complete, "WatchedRewardedVideo");
    services::Analytics::Record("attribution", "connect", "Google Play");
    // The file in use is shared by the whole process. An empty path ends the recording, so the
    // event after it must not be found, and later tests do not write into this test's folder.
    services::Analytics::UseFile({});
    services::Analytics::ProgressionEvent(services::ProgressionStatus::Complete, "NotInTheFile");
    std::vector<std::string> problems;
    EXPECT_EQ(Names(AnalyticsLog::Tail(file, 10, problems)), (std::vector<std::string>{"WatchedRewardedVideo", "connect"}));
}

TEST(AnalyticsCommand, TailPrintsTheLastEventsAndRefusesBadArguments) {
    servicestest::TempDir dir;
    const auto file = dir.Path() / "analytics.jsonl";
    {
        // The inner block ends the writer before the command reads the file.
        AnalyticsLog log(file);
        for (const char* name : {"Crashed", "Crashed Level 11", "Complete"}) log.Append("progression", name, "Complete");
    }
    std::ostringstream out, err;
    EXPECT_EQ(services::RunAnalyticsCommand({"tail", "-n", "2", "--file", file.string()}, out, err), 0);
    const std::string text = out.str();
    // Columns are separated by two spaces. "Crashed  Complete" can match only the first event,
    // since in the second one "Level 11" stands between the two words; its absence shows that -n 2
    // left the oldest event out.
    EXPECT_EQ(text.find("Crashed  Complete"), std::string::npos) << text;
    // The pattern starts with the separator after the time column, so the time itself is left
    // open.
    EXPECT_NE(text.find("  progression  Crashed Level 11  Complete\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  progression  Complete  Complete\n"), std::string::npos) << text;
    EXPECT_TRUE(err.str().empty());

    // In turn: no command, an unknown command, -n without a number, a negative number, a word for
    // a number, and an unknown option. Each must return 2 and explain itself on the error stream.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{}, {"head"}, {"tail", "-n"}, {"tail", "-n", "-3"},
                                                {"tail", "-n", "many"}, {"tail", "--colour"}}) {
        std::ostringstream o, e;
        // The failure message names the last argument; back() on the empty list would be
        // undefined, hence the check.
        EXPECT_EQ(services::RunAnalyticsCommand(bad, o, e), 2) << (bad.empty() ? "" : bad.back());
        EXPECT_FALSE(e.str().empty());
    }
}
