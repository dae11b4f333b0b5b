#pragma once
// The interface between the audio sources and an output (internal). A voice plays one clip at a
// time; sources own voices through the device.

#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"

namespace audio::detail {

using VoiceId = int;
constexpr VoiceId kNoVoice = -1;

enum class VoiceState { Stopped, Playing, Paused };

struct VoiceParams {
    float gain = 1;   // 0..1
    float pitch = 1;  // > 0
    bool loop = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    virtual bool silent() const = 0;

    // kNoVoice when the output has no voice left.
    virtual VoiceId CreateVoice() = 0;
    virtual void DestroyVoice(VoiceId voice) = 0;
    // Plays `clip` on the voice from its beginning.
    virtual void Start(VoiceId voice, std::shared_ptr<const AudioClip> clip, const VoiceParams& params) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual void Pause(VoiceId voice) = 0;
    virtual void Resume(VoiceId voice) = 0;
    virtual void Update(VoiceId voice, const VoiceParams& params) = 0;
    virtual VoiceState State(VoiceId voice) const = 0;
    // Seconds into the clip.
    virtual double Position(VoiceId voice) const = 0;
    virtual void SetListenerGain(float gain) = 0;
    // Once per frame with the real (unscaled) seconds since the last frame.
    virtual void Advance(double seconds) = 0;
};

// What a back end keeps of each voice.
struct VoiceSlot {
    bool used = false;
    std::shared_ptr<const AudioClip> clip;
    VoiceParams params;
    VoiceState state = VoiceState::Stopped;
    double position = 0;  // into the clip, in the back end's own unit
};

// The voice `v` of a back end's table when it is in use, else null.
template <class Voices>
auto* UsedVoice(Voices& voices, VoiceId v) {
    return v >= 0 && static_cast<std::size_t>(v) < voices.size() && voices[v].used ? &voices[v] : nullptr;
}

// Keeps every voice's state as a real output would, on the engine's clock, and makes no sound.
std::unique_ptr<Backend> MakeSilentBackend();
// SDL's audio on the default output device, mixed by us; null with `error` set when no device
// opens.
std::unique_ptr<Backend> MakeSdlBackend(std::string& error);

}  // namespace audio::detail
