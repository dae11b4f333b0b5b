#pragma once
// A sound emitter on a scene object (2D: position does not matter).
//
// The source plays its `clip` with Play (restarting it from the beginning), and any number of
// overlapping one-shots with PlayOneShot. Volume, pitch, loop and mute are plain fields: change
// them at any time and the device applies them at the end of the frame (Play and PlayOneShot
// apply them at once). Stop and Pause act on the clip and on the one-shots alike; isPlaying is
// true while either sounds. With playOnAwake the clip starts whenever the source becomes enabled
// in an active object; disabling the source or its object stops it.
//
// The same state is kept on every back end; on the silent one, time advances with the engine's
// unscaled clock (times pitch).

#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Component.h"

namespace audio {

class AudioDevice;

class AudioSource : public engine::Component {
public:
    AudioSource() = default;
    explicit AudioSource(std::shared_ptr<const AudioClip> c) : clip(std::move(c)) {}
    ~AudioSource() override;

    std::shared_ptr<const AudioClip> clip;
    float volume = 1;  // 0..1
    float pitch = 1;   // playback speed; 2 is an octave up (values at or below 0 count as 0.01)
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;  // silent, but keeps playing

    // Plays `clip` from its beginning (nothing without a clip). Logs a warning and does nothing
    // while the source is disabled or its object inactive.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    bool isPlaying() const;
    // Plays `oneShot` once at volume x volumeScale, overlapping whatever already plays; up to
    // eight at once per source, after which the oldest is cut.
    void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1);
    // Seconds into the clip (0 when stopped).
    float time() const;

    void OnEnable() override;
    void OnDisable() override;
    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "AudioSource"; }

    // Used by the device.
    void Sync();
    int playingVoiceCount() const;
    void DetachFromDevice();

private:
    struct OneShot {
        int voice;
        float scale;
    };
    AudioDevice& Device();
    float Gain() const;
    float Pitch() const;

    AudioDevice* m_device = nullptr;
    int m_voice = -1;
    std::vector<OneShot> m_oneShots;  // oldest first
};

}  // namespace audio
