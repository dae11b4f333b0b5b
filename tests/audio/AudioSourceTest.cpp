// The source state machine on the silent back end (headless engine, virtual time).

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

using audio::AudioClip;
using audio::AudioSource;

namespace {

// Makes a mono sawtooth that climbs from -10000 to 9000 every 20 samples; 0.5 seconds give 4000
// samples. The subtraction wraps in unsigned arithmetic, and the cast to 16 bits brings the
// negative value back.
std::shared_ptr<const AudioClip> Clip(double seconds, const char* name = "tone") {
    const int rate = 8000;
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>((i % 20) * 1000 - 10000);
    return AudioClip::FromSamples(name, std::move(s), 1, rate);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own engine and one
// source holding a half-second clip. playOnAwake is off, which leaves the moment of starting to
// the test.
class SilentSource : public ::testing::Test {
protected:
    SilentSource() {
        auto& obj = e.CreateGameObject("speaker");
        source = &obj.AddComponent<AudioSource>();
        source->playOnAwake = false;
        source->clip = Clip(0.5);
    }
    audio::AudioDevice& device() { return e.Service<audio::AudioDevice>(); }
    engine::Engine e;  // headless: silent output
    AudioSource* source = nullptr;
};

}  // namespace

TEST_F(SilentSource, HeadlessEngineUsesTheSilentBackEnd) {
    EXPECT_TRUE(device().silent());
    EXPECT_EQ(device().backendName(), "silent");
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SilentSource, ClipPlaysForItsLengthTimesPitch) {
    struct Case {
        float pitch;
        bool loop;
        float playingAfter, stoppedAfter;  // seconds
    };
    // The clip lasts 0.5 / pitch seconds: 0.25 at pitch 2 and 1 at pitch 0.5. Each pair of times
    // lies 0.05 seconds either side of that end. A stoppedAfter of -1 marks the looping case.
    for (Case c : {Case{1, false, 0.45f, 0.55f}, Case{2, false, 0.2f, 0.3f}, Case{0.5f, false, 0.95f, 1.05f},
                   Case{1, true, 0.45f, -1}}) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch) + (c.loop ? " loop" : ""));
        source->pitch = c.pitch;
        source->loop = c.loop;
        source->Play();
        EXPECT_TRUE(source->isPlaying());
        e.RunSeconds(c.playingAfter, 0.01f);
        EXPECT_TRUE(source->isPlaying());
        // time() is the place in the clip, not the time elapsed: 0.2 seconds at pitch 2 is 0.4.
        EXPECT_NEAR(source->time(), c.playingAfter * c.pitch, 0.02f);
        if (c.stoppedAfter > 0) {
            e.RunSeconds(c.stoppedAfter - c.playingAfter, 0.01f);
            EXPECT_FALSE(source->isPlaying());
            EXPECT_EQ(source->time(), 0.0f);
        } else {
            e.RunSeconds(0.3f, 0.01f);  // past the end: a loop wraps round
            EXPECT_TRUE(source->isPlaying());
            // 0.45 + 0.3 = 0.75 seconds played, less one clip length of 0.5, leaves 0.25.
            EXPECT_NEAR(source->time(), 0.25f, 0.02f);
            source->Stop();
            EXPECT_FALSE(source->isPlaying());
        }
    }
}

TEST_F(SilentSource, PauseHoldsThePlaceAndPlayRestarts) {
    source->Play();
    e.RunSeconds(0.2f, 0.01f);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    // Twice the clip's length, so a pause that let the position run on would be noticed.
    e.RunSeconds(1.0f, 0.01f);
    EXPECT_NEAR(source->time(), 0.2f, 0.02f);
    source->UnPause();
    EXPECT_TRUE(source->isPlaying());
    e.RunSeconds(0.1f, 0.01f);
    EXPECT_NEAR(source->time(), 0.3f, 0.02f);
    source->Play();
    EXPECT_NEAR(source->time(), 0.0f, 1e-6f);
    // Only a restart is still sounding here: carrying on from 0.3, the clip would have ended after
    // another 0.2 seconds.
    e.RunSeconds(0.45f, 0.01f);
    EXPECT_TRUE(source->isPlaying()) << "Play restarts the clip from its beginning";
}

// Sounds play on while the game is frozen (time scale 0 during a video).
TEST_F(SilentSource, PlaybackIgnoresTheTimeScale) {
    e.time().SetTimeScale(0);
    source->Play();
    // Longer than the clip, so it has to finish although game time stands still.
    e.RunSeconds(0.6f, 0.01f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(SilentSource, OneShotsOverlapTheClipAndEachOtherAndStopWithTheSource) {
    source->loop = true;
    source->Play();
    auto chime = Clip(0.3, "chime");
    source->PlayOneShot(chime);
    e.RunSeconds(0.1f, 0.01f);
    source->PlayOneShot(chime, 0.5f);
    // The looping clip and two overlapping one-shots of the same sound.
    EXPECT_EQ(source->playingVoiceCount(), 3);
    EXPECT_EQ(device().playingVoiceCount(), 3);
    // Now at 0.35 seconds: the first one-shot ended at 0.3, and the second, begun at 0.1, lasts
    // until 0.4.
    e.RunSeconds(0.25f, 0.01f);  // the first one-shot has ended, the second still sounds
    EXPECT_EQ(source->playingVoiceCount(), 2);
    e.RunSeconds(0.1f, 0.01f);
    EXPECT_EQ(source->playingVoiceCount(), 1);
    EXPECT_TRUE(source->isPlaying());

    // Twelve are asked for and eight sound; with the looping clip that makes nine voices.
    for (int i = 0; i < 12; ++i) source->PlayOneShot(chime);
    EXPECT_EQ(source->playingVoiceCount(), 1 + 8) << "at most eight one-shots at once";
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    source->UnPause();
    // Pausing holds the one-shots as well as the clip, so all nine come back.
    EXPECT_EQ(source->playingVoiceCount(), 9);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(device().playingVoiceCount(), 0);

    // A source without a clip can still play one-shots, and is playing while they sound.
    source->clip = nullptr;
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    source->PlayOneShot(chime);
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(SilentSource, PlayOnAwakeStartsOnEnableAndDisablingStops) {
    auto& obj = e.CreateGameObject("music");
    // The clip is handed over at creation, so the source can start by itself without a call to
    // Play.
    auto& music = obj.AddComponent<AudioSource>(Clip(2));
    music.loop = true;
    EXPECT_TRUE(music.isPlaying()) << "playOnAwake is on by default";
    obj.SetActive(false);
    EXPECT_FALSE(music.isPlaying());
    // playOnAwake acts on each enabling, not just the first. Deactivating the object and disabling
    // the component both stop the sound.
    obj.SetActive(true);
    EXPECT_TRUE(music.isPlaying());
    music.SetEnabled(false);
    EXPECT_FALSE(music.isPlaying());

    // Captures the log, because playing a disabled source is refused with a message and not in
    // silence.
    engine::Log::Capture log;
    music.Play();
    EXPECT_FALSE(music.isPlaying());
    EXPECT_TRUE(log.ContainsSubstring("cannot play while it is disabled"));
}

TEST_F(SilentSource, DestroyedSourcesLetGoOfTheirVoices) {
    source->loop = true;
    source->Play();
    // Neither voice could end by itself within the single frame run below: the clip loops and the
    // one-shot lasts a second. A count of zero therefore comes from the destruction.
    source->PlayOneShot(Clip(1));
    EXPECT_EQ(device().playingVoiceCount(), 2);
    e.Destroy(&source->gameObject());
    // The frame gives a deferred destruction the chance to take place before the count.
    e.RunFrames(1);
    EXPECT_EQ(device().playingVoiceCount(), 0);
}

TEST_F(SilentSource, ListenerVolumeIsGlobalAndClamped) {
    // The volume is reached through static functions, not through this fixture's engine, so this
    // check needs it to be still at its starting value.
    EXPECT_EQ(audio::AudioListener::volume(), 1.0f);
    audio::AudioListener::SetVolume(0);
    EXPECT_EQ(device().listenerVolume(), 0.0f);
    // Values are limited to the range 0 to 1: 3 becomes 1, and -2 below becomes 0.
    audio::AudioListener::SetVolume(3);
    EXPECT_EQ(audio::AudioListener::volume(), 1.0f);
    audio::AudioListener::SetVolume(-2);
    EXPECT_EQ(audio::AudioListener::volume(), 0.0f);
    // Muting the listener does not stop sources; they play on unheard.
    source->Play();
    EXPECT_TRUE(source->isPlaying());
}
