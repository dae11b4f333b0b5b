/*
 * Owns the back end that makes the sound, or keeps silent time, and drives it once a frame.
 * Constructing it tries SDL unless the engine is headless and falls back to the silent back end,
 * so m_backend is set from then on. Sources register themselves and must unregister before they
 * die, as the list holds plain pointers.
 */
#include "platform/audio/AudioDevice.h"

#include <algorithm>

#include "platform/audio/AudioSource.h"
#include "platform/audio/Backend.h"
#include "platform/engine/Log.h"

namespace audio {

AudioDevice::AudioDevice(engine::Engine& engine) : m_engine(engine) {
    if (!engine.headless()) {
        std::string error;
        m_backend = detail::MakeSdlBackend(error);
        if (m_backend) engine::Log::Info("Audio: " + m_backend->name());
        else engine::Log::Warning("Audio: could not open the sound output (" + error + "); continuing without sound");
    }
    if (!m_backend) m_backend = detail::MakeSilentBackend();
}

// Loops over a copy, because DetachFromDevice calls Unregister, which erases from m_sources.
AudioDevice::~AudioDevice() {
    // Sources normally go first (objects die before services); any left let go of their voices.
    for (AudioSource* s : std::vector<AudioSource*>(m_sources)) s->DetachFromDevice();
}

bool AudioDevice::silent() const { return m_backend->silent(); }
std::string AudioDevice::backendName() const { return m_backend->name(); }

// The two volumes multiply: listener 0.5 and master 0.5 give a gain of 0.25.
void AudioDevice::SetListenerVolume(float volume) {
    m_listenerVolume = std::clamp(volume, 0.0f, 1.0f);
    m_backend->SetListenerGain(m_listenerVolume * m_masterVolume);
}

void AudioDevice::SetMasterVolume(float volume) {
    m_masterVolume = std::clamp(volume, 0.0f, 1.0f);
    m_backend->SetListenerGain(m_listenerVolume * m_masterVolume);
}

int AudioDevice::playingVoiceCount() const {
    int n = 0;
    for (const AudioSource* s : m_sources) n += s->playingVoiceCount();
    return n;
}

void AudioDevice::OnFrameStart() { m_backend->Advance(m_engine.time().unscaledDeltaTime()); }

void AudioDevice::OnFrameEnd() {
    for (AudioSource* s : m_sources) s->Sync();
}

// Ignores a source already listed, so OnFrameEnd syncs it once a frame.
void AudioDevice::Register(AudioSource* source) {
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) m_sources.push_back(source);
}

void AudioDevice::Unregister(AudioSource* source) { std::erase(m_sources, source); }

}  // namespace audio
