/*
 * Plays a component's clip on one kept voice and its one-shots on a small list of further voices,
 * all living in the device's back end. The first play reaches the device through Device(), which
 * also registers the source; until then Stop, Pause and Sync have nothing to act on. From then on
 * the device calls Sync at the end of each frame to pass on the current fields. DetachFromDevice
 * gives the voices back and breaks the link.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Backend.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"

namespace audio {

using detail::VoiceState;

namespace {
constexpr std::size_t kMaxOneShots = 8;
}

AudioSource::~AudioSource() { DetachFromDevice(); }

// Runs from whichever destructor comes first, the source's or the device's; clearing m_device
// makes a second call do nothing. The voices are destroyed while the device still has its back
// end.
void AudioSource::DetachFromDevice() {
    if (!m_device) return;
    detail::Backend& b = m_device->backend();
    if (m_voice != detail::kNoVoice) b.DestroyVoice(m_voice);
    for (const OneShot& s : m_oneShots) b.DestroyVoice(s.voice);
    m_voice = detail::kNoVoice;
    m_oneShots.clear();
    m_device->Unregister(this);
    m_device = nullptr;
}

AudioDevice& AudioSource::Device() {
    if (!m_device) {
        m_device = &engine().Service<AudioDevice>();
        m_device->Register(this);
    }
    return *m_device;
}

float AudioSource::Gain() const { return mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }
// Written as a comparison, so a NaN pitch also gives 0.01.
float AudioSource::Pitch() const { return pitch > 0.01f ? pitch : 0.01f; }

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        engine::Log::Warning("AudioSource on '" + gameObject().name() + "' cannot play while it is disabled");
        return;
    }
    if (!clip) return;
    detail::Backend& b = Device().backend();
    // The voice is made once and kept through Stop, so later plays restart it.
    if (m_voice == detail::kNoVoice) m_voice = b.CreateVoice();
    if (m_voice == detail::kNoVoice) {
        engine::Log::Warning("AudioSource on '" + gameObject().name() + "': no free voice for '" + clip->name() + "'");
        return;
    }
    b.Start(m_voice, clip, {Gain(), Pitch(), loop});
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
    if (!oneShot) {
        engine::Log::Warning("AudioSource on '" + gameObject().name() + "': PlayOneShot without a clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        engine::Log::Warning("AudioSource on '" + gameObject().name() + "' cannot play while it is disabled");
        return;
    }
    detail::Backend& b = Device().backend();
    // A scale above 1 is kept: volume 0.5 with scale 1.5 gives a gain of 0.75.
    const float scale = std::max(volumeScale, 0.0f);
    // Reuse a finished voice, else add one, else cut the oldest.
    auto done = std::find_if(m_oneShots.begin(), m_oneShots.end(),
                             [&](const OneShot& s) { return b.State(s.voice) == VoiceState::Stopped; });
    OneShot shot{detail::kNoVoice, scale};
    if (done != m_oneShots.end()) {
        // The voice id is read before the erase invalidates the iterator; the shot is pushed at
        // the back later, which keeps the front the oldest.
        shot.voice = done->voice;
        m_oneShots.erase(done);
    } else if (m_oneShots.size() >= kMaxOneShots) {
        shot.voice = m_oneShots.front().voice;
        m_oneShots.erase(m_oneShots.begin());
    } else {
        shot.voice = b.CreateVoice();
        // Returning before the push means every listed one-shot has a real voice, so the loops
        // elsewhere don't check for kNoVoice.
        if (shot.voice == detail::kNoVoice) {
            engine::Log::Warning("AudioSource on '" + gameObject().name() + "': no free voice for '" + oneShot->name() +
                                 "'");
            return;
        }
    }
    b.Start(shot.voice, std::move(oneShot), {Gain() * scale, Pitch(), false});
    m_oneShots.push_back(shot);
}

void AudioSource::Stop() {
    if (!m_device) return;
    detail::Backend& b = m_device->backend();
    if (m_voice != detail::kNoVoice) b.Stop(m_voice);
    for (const OneShot& s : m_oneShots) b.Stop(s.voice);
}

void AudioSource::Pause() {
    if (!m_device) return;
    detail::Backend& b = m_device->backend();
    if (m_voice != detail::kNoVoice) b.Pause(m_voice);
    for (const OneShot& s : m_oneShots) b.Pause(s.voice);
}

void AudioSource::UnPause() {
    if (!m_device) return;
    detail::Backend& b = m_device->backend();
    if (m_voice != detail::kNoVoice) b.Resume(m_voice);
    for (const OneShot& s : m_oneShots) b.Resume(s.voice);
}

bool AudioSource::isPlaying() const { return playingVoiceCount() > 0; }

int AudioSource::playingVoiceCount() const {
    if (!m_device) return 0;
    detail::Backend& b = m_device->backend();
    // A paused voice is not counted, so isPlaying is false during a pause.
    int n = m_voice != detail::kNoVoice && b.State(m_voice) == VoiceState::Playing ? 1 : 0;
    for (const OneShot& s : m_oneShots) n += b.State(s.voice) == VoiceState::Playing ? 1 : 0;
    return n;
}

float AudioSource::time() const {
    if (!m_device || m_voice == detail::kNoVoice) return 0;
    return static_cast<float>(m_device->backend().Position(m_voice));
}

void AudioSource::Sync() {
    if (!m_device) return;
    detail::Backend& b = m_device->backend();
    if (m_voice != detail::kNoVoice) b.Update(m_voice, {Gain(), Pitch(), loop});
    // The stored scale lets a volume change reach a running one-shot in proportion: volume 0.5 and
    // scale 0.5 give 0.25.
    for (const OneShot& s : m_oneShots) b.Update(s.voice, {Gain() * s.scale, Pitch(), false});
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace audio
