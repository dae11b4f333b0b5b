// SDL audio output with a mixer of our own. Sources are 2D: a mono clip sounds in both channels
// alike, a stereo clip keeps its channels. Each voice reads its clip in place (no second copy of
// the samples), resampled by linear interpolation for its pitch and the clip's rate. Supported:
// gain, pitch, looping, pause, the listener's gain. Not supported: 3D positions, streaming, effects.
//
// SDL mixes on its own thread, through Mix; every other call is made on the main thread and holds
// the device's lock while it touches a voice.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/Backend.h"

namespace audio::detail {

namespace {

constexpr std::size_t kMaxVoices = 128;
constexpr int kFrequency = 44100;
constexpr Uint16 kBufferFrames = 1024;  // about 23 ms a mix
// A centred mono sound in each of the two channels, about -4.5 dB: as loud as the mixer we had
// before (OpenAL Soft) made it, so the game's levels stay as they were set.
constexpr float kMonoGain = 0.595f;
// A change of gain (volume, listener volume) is ramped over this many frames, so it never clicks.
constexpr int kRampFrames = 64;
// Sounds that add up past full scale are turned down together rather than clipped: at once, then
// back up over about 200 ms (the mixer we had before limited its output the same way).
const float kLimiterRelease = std::exp(-1.0f / (0.2f * kFrequency));

class SdlBackend final : public Backend {
public:
    SdlBackend() = default;
    ~SdlBackend() override {
        if (m_device) SDL_CloseAudioDevice(m_device);  // waits for the mixing thread
        if (m_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    bool Open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        m_started = true;
        SDL_AudioSpec want{};
        want.freq = kFrequency;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kBufferFrames;
        want.callback = [](void* self, Uint8* stream, int bytes) {
            static_cast<SdlBackend*>(self)->Mix(reinterpret_cast<float*>(stream),
                                                bytes / static_cast<int>(2 * sizeof(float)));
        };
        want.userdata = this;
        // No allowed changes: SDL converts our format to whatever the device takes.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (m_device == 0) {
            error = SDL_GetError();
            return false;
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        m_name = std::string("SDL audio (") + (driver ? driver : "default driver") + ")";
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }

    std::string name() const override { return m_name; }
    bool silent() const override { return false; }

    VoiceId CreateVoice() override {
        Lock lock(m_device);
        std::size_t slot = m_voices.size();
        for (std::size_t i = 0; i < m_voices.size(); ++i)
            if (!m_voices[i].used) {
                slot = i;
                break;
            }
        if (slot == m_voices.size()) {
            if (m_voices.size() >= kMaxVoices) return kNoVoice;
            m_voices.emplace_back();
        }
        m_voices[slot] = Voice{};
        m_voices[slot].used = true;
        return static_cast<VoiceId>(slot);
    }
    void DestroyVoice(VoiceId v) override {
        std::shared_ptr<const AudioClip> released;  // let go of after the lock
        Lock lock(m_device);
        if (Voice* voice = Get(v)) {
            released = std::move(voice->clip);
            *voice = Voice{};
        }
    }
    void Start(VoiceId v, std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override {
        Lock lock(m_device);
        Voice* voice = Get(v);
        if (!voice) return;
        std::swap(voice->clip, clip);  // the old clip goes when `clip` does, after the lock
        voice->params = params;
        voice->position = 0;
        voice->gain = -1;  // starts at its gain, with no ramp
        voice->state = voice->clip && voice->clip->frameCount() > 0 ? VoiceState::Playing : VoiceState::Stopped;
    }
    void Stop(VoiceId v) override {
        Lock lock(m_device);
        if (Voice* voice = Get(v)) {
            voice->state = VoiceState::Stopped;
            voice->position = 0;
        }
    }
    void Pause(VoiceId v) override {
        Lock lock(m_device);
        if (Voice* voice = Get(v); voice && voice->state == VoiceState::Playing) voice->state = VoiceState::Paused;
    }
    void Resume(VoiceId v) override {
        Lock lock(m_device);
        if (Voice* voice = Get(v); voice && voice->state == VoiceState::Paused) voice->state = VoiceState::Playing;
    }
    void Update(VoiceId v, const VoiceParams& params) override {
        Lock lock(m_device);
        if (Voice* voice = Get(v)) voice->params = params;
    }
    VoiceState State(VoiceId v) const override {
        Lock lock(m_device);
        const Voice* voice = Get(v);
        return voice ? voice->state : VoiceState::Stopped;
    }
    double Position(VoiceId v) const override {
        Lock lock(m_device);
        const Voice* voice = Get(v);
        if (!voice || voice->state == VoiceState::Stopped || !voice->clip) return 0;
        return voice->position / voice->clip->frequency();
    }
    void SetListenerGain(float gain) override {
        Lock lock(m_device);
        m_listenerGain = std::clamp(gain, 0.0f, 1.0f);
    }
    void Advance(double) override {}

private:
    // Its position is in frames.
    struct Voice : VoiceSlot {
        float gain = -1;  // where the last mix left the ramp; below 0 before the first mix
    };
    class Lock {
    public:
        explicit Lock(SDL_AudioDeviceID device) : m_device(device) { SDL_LockAudioDevice(m_device); }
        ~Lock() { SDL_UnlockAudioDevice(m_device); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SDL_AudioDeviceID m_device;
    };

    Voice* Get(VoiceId v) { return UsedVoice(m_voices, v); }
    const Voice* Get(VoiceId v) const { return UsedVoice(m_voices, v); }

    // On SDL's thread, with the device locked: `frames` stereo frames into `out`.
    void Mix(float* out, int frames) {
        std::fill(out, out + 2 * static_cast<std::ptrdiff_t>(frames), 0.0f);
        for (Voice& v : m_voices)
            if (v.used && v.state == VoiceState::Playing && v.clip) MixVoice(v, out, frames);
        for (int i = 0; i < frames; ++i) {
            float& l = out[2 * i];
            float& r = out[2 * i + 1];
            m_peak = std::max({std::abs(l), std::abs(r), m_peak * kLimiterRelease});
            if (m_peak > 1) {
                l /= m_peak;
                r /= m_peak;
            }
        }
    }

    void MixVoice(Voice& v, float* out, int frames) const {
        const AudioClip& clip = *v.clip;
        const std::int16_t* s = clip.samples().data();
        const std::size_t length = clip.frameCount();
        const bool stereo = clip.channels() == 2;
        const double step = static_cast<double>(std::clamp(v.params.pitch, 0.01f, 10.0f)) * clip.frequency() / kFrequency;
        const float target = std::clamp(v.params.gain, 0.0f, 1.0f) * m_listenerGain * (1.0f / 32768.0f);
        float gain = v.gain < 0 ? target : v.gain;
        const float ramp = (target - gain) / kRampFrames;
        for (int i = 0; i < frames; ++i) {
            if (v.position >= static_cast<double>(length)) {
                if (!v.params.loop) {
                    v.state = VoiceState::Stopped;
                    v.position = 0;
                    break;
                }
                v.position = std::fmod(v.position, static_cast<double>(length));
            }
            const auto at = static_cast<std::size_t>(v.position);
            const auto t = static_cast<float>(v.position - static_cast<double>(at));
            // The next frame: the first again on a loop, the last held at the end.
            const std::size_t next = at + 1 < length ? at + 1 : v.params.loop ? 0 : at;
            gain = i < kRampFrames ? gain + ramp : target;
            if (stereo) {
                const float l = s[2 * at] + (s[2 * next] - s[2 * at]) * t;
                const float r = s[2 * at + 1] + (s[2 * next + 1] - s[2 * at + 1]) * t;
                out[2 * i] += l * gain;
                out[2 * i + 1] += r * gain;
            } else {
                const float m = (s[at] + (s[next] - s[at]) * t) * gain * kMonoGain;
                out[2 * i] += m;
                out[2 * i + 1] += m;
            }
            v.position += step;
        }
        v.gain = gain;
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_started = false;
    std::string m_name;
    std::vector<Voice> m_voices;  // at most kMaxVoices
    float m_listenerGain = 1;
    float m_peak = 0;  // the limiter's envelope (mixing thread only)
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend(std::string& error) {
    auto backend = std::make_unique<SdlBackend>();
    if (!backend->Open(error)) return nullptr;
    return backend;
}

}  // namespace audio::detail
