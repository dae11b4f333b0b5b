#pragma once
// The audio output: an engine service that owns the back end every AudioSource plays through.
//
// Back ends: SDL's audio on the default output device, with our own mixer (SdlBackend.cpp); or,
// when the engine is headless or no device opens, a silent back end that keeps the same state
// (playing, paused, position, one-shots ending on time) on the engine's unscaled clock, so the
// game behaves the same without sound.
// Create the window (which marks the engine as not headless) before the first sound is used,
// or call engine.SetHeadless(false) yourself.
//
// Frame: OnFrameStart advances the silent clock by the unscaled frame time; OnFrameEnd passes
// the sources' volume, pitch, loop and mute fields to their voices, so field changes made during
// the frame are heard from the end of that frame. The mixer runs on SDL's audio thread.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"

namespace audio {

class AudioSource;
namespace detail {
class Backend;
}

class AudioDevice : public engine::Subsystem {
public:
    explicit AudioDevice(engine::Engine& engine);
    ~AudioDevice() override;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // True when nothing is heard (headless, or no output device).
    bool silent() const;
    // "silent" or "SDL audio (<driver>)".
    std::string backendName() const;

    // The global listener volume, 0..1 (0 mutes everything). Starts at 1.
    float listenerVolume() const { return m_listenerVolume; }
    void SetListenerVolume(float volume);
    // The player's sound volume, 0..1, over the listener volume (the game's own sound toggle and
    // the videos set that one; this one is the player's setting). Starts at 1.
    float masterVolume() const { return m_masterVolume; }
    void SetMasterVolume(float volume);

    // Voices playing right now, over every source (one-shots included).
    int playingVoiceCount() const;

    void OnFrameStart() override;
    void OnFrameEnd() override;

    // Used by AudioSource.
    detail::Backend& backend() { return *m_backend; }
    void Register(AudioSource* source);
    void Unregister(AudioSource* source);

private:
    engine::Engine& m_engine;
    std::unique_ptr<detail::Backend> m_backend;
    std::vector<AudioSource*> m_sources;
    float m_listenerVolume = 1;
    float m_masterVolume = 1;
};

}  // namespace audio
