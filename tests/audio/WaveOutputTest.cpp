// The OpenAL mixing path, measured: OpenAL Soft's "wave" driver writes what it mixes to a WAV
// file instead of a sound card. The configuration is read once per process, on the first
// OpenAL call, so it is set up before any device opens; each engine below opens and closes
// its own device, which rewrites the file.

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

class WaveOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::filesystem::temp_directory_path() / ("ravik-wave-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        output = dir / "mix.wav";
        const auto conf = dir / "alsoft.conf";
        std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 22050\n"
                               "[wave]\nfile = "
                            << output.string() << "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        unsetenv("ALSOFT_DRIVERS");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

    // Runs a non-headless engine for `seconds` of real time (the wave driver mixes in real time)
    // and returns what reached the output, skipping the first 60 ms of gain ramping.
    std::vector<std::int16_t> Record(const std::function<void(engine::Engine&, AudioSource&)>& setup, double seconds) {
        {
            engine::Engine e;
            e.SetHeadless(false);
            auto& device = e.Service<audio::AudioDevice>();
            if (device.silent()) {
                ADD_FAILURE() << "OpenAL Soft's wave driver did not open: " << device.backendName();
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
        std::string error;
        auto clip = AudioClip::Load(output, &error);
        if (!clip) {
            ADD_FAILURE() << error;
            return {};
        }
        EXPECT_EQ(clip->channels(), 1);
        const std::size_t skip = static_cast<std::size_t>(0.06 * clip->frequency());
        const auto& s = clip->samples();
        EXPECT_GT(s.size(), skip * 3) << "the recording is too short";
        return std::vector<std::int16_t>(s.begin() + static_cast<std::ptrdiff_t>(std::min(skip, s.size())), s.end());
    }

    static double Rms(const std::vector<std::int16_t>& s) {
        double e = 0;
        for (auto v : s) e += static_cast<double>(v) * v;
        return s.empty() ? 0 : std::sqrt(e / static_cast<double>(s.size()));
    }
    static int Peak(const std::vector<std::int16_t>& s) {
        int p = 0;
        for (auto v : s) p = std::max(p, std::abs(static_cast<int>(v)));
        return p;
    }

    static std::shared_ptr<const AudioClip> Tone() {
        std::vector<std::int16_t> s(22050);  // one second of 441 Hz at half scale
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<std::int16_t>(16000 * std::sin(2 * 3.14159265358979 * 441 * static_cast<double>(i) / 22050));
        return AudioClip::FromSamples("tone", std::move(s), 1, 22050);
    }

    static inline std::filesystem::path dir, output;
};

}  // namespace

TEST_F(WaveOutput, PlayingSourceIsHeardAndItsVolumeScalesIt) {
    auto full = Record(
        [](engine::Engine&, AudioSource& s) {
            s.clip = Tone();
            s.loop = true;
            s.Play();
        },
        0.4);
    auto half = Record(
        [](engine::Engine&, AudioSource& s) {
            s.clip = Tone();
            s.loop = true;
            s.volume = 0.5f;
            s.Play();
        },
        0.4);
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(half.empty());
    EXPECT_GT(Rms(full), 2000) << "a playing source produced no sound";
    EXPECT_NEAR(Rms(half) / Rms(full), 0.5, 0.1);
}

TEST_F(WaveOutput, ListenerVolumeZeroAndMuteAreSilent) {
    const std::pair<const char*, std::function<void(engine::Engine&, AudioSource&)>> cases[] = {
        {"listener volume 0",
         [](engine::Engine&, AudioSource& s) {
             audio::AudioListener::SetVolume(0);
             s.clip = Tone();
             s.loop = true;
             s.Play();
             s.PlayOneShot(Tone());
         }},
        {"muted source",
         [](engine::Engine&, AudioSource& s) {
             s.clip = Tone();
             s.loop = true;
             s.mute = true;
             s.Play();
         }},
        {"nothing played", [](engine::Engine&, AudioSource&) {}},
    };
    for (const auto& [name, setup] : cases) {
        SCOPED_TRACE(name);
        auto samples = Record(setup, 0.3);
        ASSERT_FALSE(samples.empty());
        EXPECT_LE(Peak(samples), 2);
    }
}
