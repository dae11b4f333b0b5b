/*
 * Checks how audio clips are loaded, built from samples, saved and shared by name. MakeWav
 * assembles a WAV file byte by byte from a WavFormat whose defaults describe a valid mono file,
 * and each LoadCase changes just the fields it is about. The parameterised test writes those bytes
 * to a temporary folder, loads them and expects either the exact samples or an error naming the
 * cause. The last test needs the game's own sounds to be reachable through LoadNamed.
 */
#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

using audio::AudioClip;

namespace {


// WAV numbers are little-endian. Shifting writes the low byte first whatever the host's byte
// order: 40 becomes 28 00 00 00 in hex.
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
}

// The defaults alone make a file that loads, so a case needs to name only what differs.
struct WavFormat {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    bool extensible = false;
    bool withFormat = true;
    bool withData = true;
    // Kept apart from the bytes really written, so that a header can promise more than the file
    // holds.
    std::uint32_t claimedDataBytes = 8;  // the samples below are 8 bytes
    bool oddChunkFirst = false;          // a padded chunk the reader must skip
};

std::string MakeWav(const WavFormat& w) {
    std::string body = "WAVE";
    // RIFF pads chunks to an even length without counting the pad: the size says 3 but 4 bytes
    // follow. A reader that skips only 3 would look for "fmt " one byte too early.
    if (w.oddChunkFirst) {
        body += "LIST";
        Put32(body, 3);
        body += "abc";
        body.push_back('\0');  // pad byte
    }
    if (w.withFormat) {
        body += "fmt ";
        // The extensible form adds 24 bytes to the plain 16: 2 for the extension size, then the 22
        // bytes it announces.
        Put32(body, w.extensible ? 40 : 16);
        // 0xFFFE only says "extensible"; the real format code then stands at the start of the
        // sub-format below.
        Put16(body, w.extensible ? 0xFFFE : w.format);
        Put16(body, w.channels);
        Put32(body, w.rate);
        // Bytes per second, then bytes per frame: 8000 and 2 for the default rate and shape give
        // 16000.
        Put32(body, w.rate * w.channels * w.bits / 8);
        Put16(body, static_cast<std::uint16_t>(w.channels * w.bits / 8));
        Put16(body, w.bits);
        if (w.extensible) {
            Put16(body, 22);
            Put16(body, w.bits);
            Put32(body, 0);
            Put16(body, w.format);  // sub-format GUID, first two bytes
            // The explicit length is needed because the literal contains zero bytes; built from
            // the pointer alone, the string would end at the first one.
            body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        }
    }
    if (w.withData) {
        body += "data";
        Put32(body, w.claimedDataBytes);
        // The same four samples are written for every case. The cast keeps the two's complement
        // bits, so -1000 is stored as 64536.
        for (std::int16_t s : {0, 1000, -1000, 32767}) Put16(body, static_cast<std::uint16_t>(s));
    }
    std::string file = "RIFF";
    // The RIFF size counts the "WAVE" tag but not the first 8 bytes, which is why the tag is part
    // of body.
    Put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

struct LoadCase {
    // Becomes part of the test's name, so it may hold only characters GoogleTest accepts there,
    // without spaces or dashes.
    const char* name;
    WavFormat format;
    const char* error;  // empty: loads
};

class WavLoading : public ::testing::TestWithParam<LoadCase> {};

}  // namespace

TEST_P(WavLoading, ReadsPcm16AndNamesWhatIsWrongOtherwise) {
    const LoadCase& c = GetParam();
    testsupport::TempFolder dir("ravik-audio");
    const auto file = dir.Path() / "sound.wav";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(file, std::ios::binary) << MakeWav(c.format);
    std::string error;
    auto clip = AudioClip::Load(file, &error);
    if (std::string(c.error).empty()) {
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->name(), "sound");
        EXPECT_EQ(clip->channels(), c.format.channels);
        EXPECT_EQ(clip->frequency(), static_cast<int>(c.format.rate));
        // Samples stay interleaved, so the stereo case expects the same four values, meaning two
        // frames.
        EXPECT_EQ(clip->samples(), (std::vector<std::int16_t>{0, 1000, -1000, 32767}));
        return;
    }
    EXPECT_EQ(clip, nullptr);
    // A failed load has to name both the file and the cause.
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WavLoading,
    ::testing::Values(LoadCase{"mono", {}, ""},
                      LoadCase{"stereo", {.channels = 2}, ""},
                      LoadCase{"extensible", {.extensible = true}, ""},
                      LoadCase{"paddedChunkBeforeFormat", {.oddChunkFirst = true}, ""},
                      LoadCase{"eightBit", {.bits = 8}, "8-bit samples"},
                      LoadCase{"float", {.format = 3, .bits = 32}, "is not PCM"},
                      LoadCase{"extensibleFloat", {.format = 3, .bits = 32, .extensible = true}, "is not PCM"},
                      LoadCase{"threeChannels", {.channels = 3}, "3 channels"},
                      LoadCase{"noFormat", {.withFormat = false}, "no format chunk"},
                      LoadCase{"noData", {.withData = false}, "no data chunk"},
                      LoadCase{"truncated", {.claimedDataBytes = 4000}, "cut short"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(WavLoadingFiles, MissingAndForeignFilesAreRejected) {
    testsupport::TempFolder dir("ravik-audio");
    std::string error;
    EXPECT_EQ(AudioClip::Load(dir.Path() / "none.wav", &error), nullptr);
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
    // The name ends in .wav on purpose: the content has to decide, not the extension.
    std::ofstream(dir.Path() / "text.wav") << "hello, this is not a sound";
    EXPECT_EQ(AudioClip::Load(dir.Path() / "text.wav", &error), nullptr);
    EXPECT_NE(error.find("not a RIFF/WAVE file"), std::string::npos) << error;
}

TEST(AudioClipFromSamples, SavesAndLoadsBackAndRejectsBadShapes) {
    testsupport::TempFolder dir("ravik-audio");
    std::vector<std::int16_t> samples;
    // A ramp from -7000 to 6993 with no value repeated, so lost, swapped or reordered samples show
    // up in the comparison.
    for (int i = 0; i < 2000; ++i) samples.push_back(static_cast<std::int16_t>(i * 7 - 7000));
    auto clip = AudioClip::FromSamples("made", samples, 2, 11025);
    ASSERT_NE(clip, nullptr);
    // A frame holds one sample per channel: 2000 samples in stereo are 1000 frames, about 0.09
    // seconds at 11025 Hz.
    EXPECT_EQ(clip->frameCount(), 1000u);
    EXPECT_NEAR(clip->length(), 1000.0 / 11025, 1e-9);
    ASSERT_TRUE(clip->Save(dir.Path() / "made.wav"));
    auto back = AudioClip::Load(dir.Path() / "made.wav");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->samples(), samples);
    EXPECT_EQ(back->channels(), 2);
    EXPECT_EQ(back->frequency(), 11025);

    std::string error;
    // Three samples cannot fill whole stereo frames. The two calls after it check only that six
    // channels and a rate of zero are refused, not the wording.
    EXPECT_EQ(AudioClip::FromSamples("x", {1, 2, 3}, 2, 8000, &error), nullptr);
    EXPECT_NE(error.find("multiple of the channel count"), std::string::npos);
    EXPECT_EQ(AudioClip::FromSamples("x", {1, 2}, 6, 8000, &error), nullptr);
    EXPECT_EQ(AudioClip::FromSamples("x", {1, 2}, 1, 0, &error), nullptr);
}

namespace {
struct Shipped {
    const char* name;
    double minSeconds, maxSeconds;
    bool loop;
};
}  // namespace

// The game's own sounds: present, mono 16-bit, of sensible length, loops without a click.
TEST(ShippedSounds, LoadAndLoopsJoinSmoothly) {
    const Shipped sounds[] = {
        {"engine_idle", 0.5, 3, true}, {"engine_throttle", 0.5, 3, true}, {"music_menu", 5, 30, true},
        {"crash", 0.3, 3, false},      {"win", 0.5, 3, false},            {"button", 0.01, 0.3, false},
        {"boost", 0.2, 2, false},      {"checkpoint", 0.2, 2, false},     {"countdown", 0.05, 1, false},
    };
    for (const Shipped& s : sounds) {
        SCOPED_TRACE(s.name);
        auto clip = AudioClip::LoadNamed(s.name);
        ASSERT_NE(clip, nullptr);
        // Compares pointers: a second request by name has to return the same clip object.
        EXPECT_EQ(clip, AudioClip::LoadNamed(s.name)) << "loaded twice instead of shared";
        EXPECT_EQ(clip->channels(), 1);
        EXPECT_GE(clip->length(), s.minSeconds);
        EXPECT_LE(clip->length(), s.maxSeconds);
        const auto& x = clip->samples();
        // energy sums the squares for the root mean square, in double because the sum soon
        // outgrows an int. step sums the differences between neighbours, of which there are size -
        // 1.
        double energy = 0, step = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            energy += static_cast<double>(x[i]) * x[i];
            if (i + 1 < x.size()) step += std::abs(x[i + 1] - x[i]);
        }
        EXPECT_GT(std::sqrt(energy / static_cast<double>(x.size())), 1000) << "too quiet";
        if (s.loop) {
            // The jump from the last sample back to the first is no bigger than an ordinary step.
            const double meanStep = step / static_cast<double>(x.size() - 1);
            // The limit follows the sound itself: with a mean step of 400 the join may jump by up
            // to 1200.
            EXPECT_LE(std::abs(x.back() - x.front()), 3 * meanStep);
        } else {
            // Silence lies on both sides of a sound played once, so its ends have to be near zero:
            // 200 is about 0.6% of full scale.
            EXPECT_LT(std::abs(x.front()), 200) << "starts with a click";
            EXPECT_LT(std::abs(x.back()), 200) << "ends with a click";
        }
    }
    EXPECT_EQ(AudioClip::LoadNamed("no_such_sound"), nullptr);
}
