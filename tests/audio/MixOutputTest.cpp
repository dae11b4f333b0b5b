// The mixing path, measured: SDL's "disk" audio driver writes what the mixer makes (32-bit float,
// stereo, 44100 Hz, as the back end asks for it) to a raw file instead of a sound card, at the pace
// of real time. Each engine below opens and closes its own device, which rewrites the file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

using audio::AudioClip;
using audio::AudioSource;

namespace {

struct Stereo {
    std::vector<float> left, right;
};

class MixOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::filesystem::temp_directory_path() / ("ravik-mix-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        output = dir / "mix.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::filesystem::remove_all(dir);
    }
    void SetUp() override { audio::AudioListener::SetVolume(1); }

    // Runs a non-headless engine for `seconds` of real time and returns what reached the output,
    // skipping the first 60 ms.
    Stereo Record(const std::function<void(engine::Engine&, AudioSource&)>& setup, double seconds) {
        {
            engine::Engine e;
            e.SetHeadless(false);
            auto& device = e.Service<audio::AudioDevice>();
            if (device.silent()) {
                ADD_FAILURE() << "SDL's disk audio driver did not open: " << device.backendName();
                return {};
            }
            auto& source = e.CreateGameObject("speaker").AddComponent<AudioSource>();
            source.playOnAwake = false;
            setup(e, source);
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
                e.Tick(1.0f / 60);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
        }  // the device closes and the file is complete
        std::ifstream in(output, std::ios::binary);
        float pair[2];
        Stereo out;
        while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) {
            out.left.push_back(pair[0]);
            out.right.push_back(pair[1]);
        }
        const std::size_t skip = static_cast<std::size_t>(0.06 * 44100);
        EXPECT_GT(out.left.size(), skip * 3) << "the recording is too short";
        if (out.left.size() <= skip) return {};
        out.left.erase(out.left.begin(), out.left.begin() + static_cast<std::ptrdiff_t>(skip));
        out.right.erase(out.right.begin(), out.right.begin() + static_cast<std::ptrdiff_t>(skip));
        return out;
    }

    static double Rms(const std::vector<float>& s) {
        double e = 0;
        for (float v : s) e += static_cast<double>(v) * v;
        return s.empty() ? 0 : std::sqrt(e / static_cast<double>(s.size()));
    }
    static double Peak(const std::vector<float>& s) {
        double p = 0;
        for (float v : s) p = std::max(p, std::abs(static_cast<double>(v)));
        return p;
    }
    // Cycles a second: upward zero crossings over the recording's length.
    static double Frequency(const std::vector<float>& s) {
        int up = 0;
        for (std::size_t i = 1; i < s.size(); ++i) up += s[i - 1] < 0 && s[i] >= 0 ? 1 : 0;
        return s.empty() ? 0 : up * 44100.0 / static_cast<double>(s.size());
    }

    // One second of 441 Hz at half scale, at 22050 Hz: mono, or in the left channel only.
    static std::shared_ptr<const AudioClip> Tone(bool leftOnly = false) {
        const std::size_t n = 22050;
        std::vector<std::int16_t> s(leftOnly ? 2 * n : n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::int16_t>(16000 * std::sin(2 * 3.14159265358979 * 441 * static_cast<double>(i) / 22050));
            s[leftOnly ? 2 * i : i] = v;
        }
        return AudioClip::FromSamples("tone", std::move(s), leftOnly ? 2 : 1, 22050);
    }
    static void PlayLooped(AudioSource& s, std::shared_ptr<const AudioClip> clip, float volume = 1, float pitch = 1) {
        s.clip = std::move(clip);
        s.loop = true;
        s.volume = volume;
        s.pitch = pitch;
        s.Play();
    }

    static inline std::filesystem::path dir, output;
};

}  // namespace

TEST_F(MixOutput, MonoSoundsInBothChannelsAtItsVolume) {
    const Stereo full = Record([](engine::Engine&, AudioSource& s) { PlayLooped(s, Tone()); }, 0.4);
    const Stereo half = Record([](engine::Engine&, AudioSource& s) { PlayLooped(s, Tone(), 0.5f); }, 0.4);
    ASSERT_FALSE(full.left.empty());
    ASSERT_FALSE(half.left.empty());
    // A half-scale sine is 0.354 RMS; a centred mono sound is mixed at -4.5 dB in each channel.
    EXPECT_NEAR(Rms(full.left), 0.354 * 0.595, 0.01);
    EXPECT_NEAR(Rms(full.right), Rms(full.left), 1e-4);
    EXPECT_NEAR(Rms(half.left) / Rms(full.left), 0.5, 0.02);
    // The clip's own rate is kept: 441 Hz at 22050 Hz is 441 Hz at the output's 44100.
    EXPECT_NEAR(Frequency(full.left), 441, 5);
}

TEST_F(MixOutput, StereoKeepsItsChannelsAndPitchScalesTheFrequency) {
    const Stereo left = Record([](engine::Engine&, AudioSource& s) { PlayLooped(s, Tone(true)); }, 0.4);
    const Stereo fast = Record([](engine::Engine&, AudioSource& s) { PlayLooped(s, Tone(), 1, 2); }, 0.4);
    ASSERT_FALSE(left.left.empty());
    ASSERT_FALSE(fast.left.empty());
    EXPECT_NEAR(Rms(left.left), 0.354, 0.01);
    EXPECT_EQ(Peak(left.right), 0);
    EXPECT_NEAR(Frequency(fast.left), 882, 8);
    EXPECT_NEAR(Rms(fast.left), 0.354 * 0.595, 0.01);
}

TEST_F(MixOutput, SoundsPastFullScaleAreTurnedDownNotClipped) {
    // Six tones in step reach 1.7 times full scale.
    const Stereo out = Record(
        [](engine::Engine&, AudioSource& s) {
            for (int i = 0; i < 6; ++i) s.PlayOneShot(Tone());
        },
        0.4);
    ASSERT_FALSE(out.left.empty());
    EXPECT_LE(Peak(out.left), 1.0);
    std::size_t atFullScale = 0;
    for (float v : out.left) atFullScale += std::abs(v) > 0.999f ? 1 : 0;
    // Clipped, 60 % of the samples would sit at full scale; limited, only the crests touch it.
    EXPECT_LT(static_cast<double>(atFullScale) / static_cast<double>(out.left.size()), 0.2);
    EXPECT_GT(Rms(out.left), 0.6);
}

TEST_F(MixOutput, ListenerVolumeZeroAndMuteAreSilent) {
    const std::pair<const char*, std::function<void(engine::Engine&, AudioSource&)>> cases[] = {
        {"listener volume 0",
         [](engine::Engine&, AudioSource& s) {
             audio::AudioListener::SetVolume(0);
             PlayLooped(s, Tone());
             s.PlayOneShot(Tone());
         }},
        {"muted source",
         [](engine::Engine&, AudioSource& s) {
             s.mute = true;
             PlayLooped(s, Tone());
         }},
        {"nothing played", [](engine::Engine&, AudioSource&) {}},
    };
    for (const auto& [name, setup] : cases) {
        SCOPED_TRACE(name);
        const Stereo out = Record(setup, 0.3);
        ASSERT_FALSE(out.left.empty());
        EXPECT_EQ(Peak(out.left), 0);
        EXPECT_EQ(Peak(out.right), 0);
    }
}
