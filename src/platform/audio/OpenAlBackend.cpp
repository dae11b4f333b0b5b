// OpenAL Soft output. Sources are 2D (relative to the listener at the origin, no distance
// attenuation); each voice is one AL source, each clip one AL buffer uploaded on first play.
// Supported: gain, pitch, looping, pause, the listener's gain. Not supported: 3D positions,
// streaming, effects. The library mixes on its own thread; every call here is made on the main
// thread.

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/audio/Backend.h"
#include "platform/engine/Log.h"

namespace audio::detail {

namespace {

// Caps the voice table; OpenAL may run out of sources sooner, which CreateVoice also reports as
// kNoVoice.
constexpr std::size_t kMaxVoices = 128;

// Maps voices and clips onto OpenAL objects. A VoiceId is an index into m_voices; freed slots stay
// in the vector, marked unused, so other ids keep their meaning, and a later CreateVoice may hand
// the same id out again. Start fetches or uploads the clip's buffer and attaches it to the voice's
// source, so several voices can share one upload. Advance drops uploads whose clips have died. The
// AL calls act on the current context, which MakeOpenAlBackend sets before constructing this.
class OpenAlBackend final : public Backend {
public:
    // Takes over both handles, which the destructor closes.
    OpenAlBackend(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {
        const ALCchar* n = alcGetString(device, ALC_DEVICE_SPECIFIER);
        m_name = std::string("OpenAL Soft (") + (n ? n : "default device") + ")";
    }
    // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
    // source; the context is released before it is destroyed, and the device closes last.
    ~OpenAlBackend() override {
        alcMakeContextCurrent(m_context);
        for (Voice& v : m_voices)
            if (v.used) alDeleteSources(1, &v.source);
        for (auto& [id, b] : m_buffers) alDeleteBuffers(1, &b.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }

    std::string name() const override { return m_name; }
    bool silent() const override { return false; }

    VoiceId CreateVoice() override {
        std::size_t slot = m_voices.size();
        for (std::size_t i = 0; i < m_voices.size(); ++i)
            if (!m_voices[i].used) {
                slot = i;
                break;
            }
        if (slot == m_voices.size() && m_voices.size() >= kMaxVoices) return kNoVoice;
        // Clears an older error, so the check below speaks for alGenSources alone.
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) return kNoVoice;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0);
        // The table changes after the source exists, so a failure leaves it as it was.
        if (slot == m_voices.size()) m_voices.push_back({});
        m_voices[slot] = {true, source, nullptr};
        return static_cast<VoiceId>(slot);
    }
    void DestroyVoice(VoiceId v) override {
        if (Voice* voice = Get(v)) {
            alSourceStop(voice->source);
            alDeleteSources(1, &voice->source);
            *voice = Voice{};
        }
    }
    void Start(VoiceId v, std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override {
        Voice* voice = Get(v);
        if (!voice) return;
        alSourceStop(voice->source);
        // Detaching the old buffer before letting go of its clip allows Advance to delete it
        // later.
        alSourcei(voice->source, AL_BUFFER, 0);
        voice->clip = std::move(clip);
        // A clip with no frames, or one that fails to upload, leaves the voice stopped.
        if (!voice->clip || voice->clip->frameCount() == 0) return;
        const ALuint buffer = BufferFor(voice->clip);
        if (buffer == 0) return;
        alSourcei(voice->source, AL_BUFFER, static_cast<ALint>(buffer));
        // Set before playing, so the first samples already have the right gain and pitch.
        Update(v, params);
        alSourcePlay(voice->source);
    }
    void Stop(VoiceId v) override {
        if (Voice* voice = Get(v)) alSourceStop(voice->source);
    }
    void Pause(VoiceId v) override {
        if (Voice* voice = Get(v); voice && State(v) == VoiceState::Playing) alSourcePause(voice->source);
    }
    void Resume(VoiceId v) override {
        // alSourcePlay on a stopped source would start it from the beginning, so just a paused one
        // is resumed.
        if (Voice* voice = Get(v); voice && State(v) == VoiceState::Paused) alSourcePlay(voice->source);
    }
    void Update(VoiceId v, const VoiceParams& params) override {
        Voice* voice = Get(v);
        if (!voice) return;
        alSourcef(voice->source, AL_GAIN, std::clamp(params.gain, 0.0f, 1.0f));
        alSourcef(voice->source, AL_PITCH, std::clamp(params.pitch, 0.01f, 10.0f));
        alSourcei(voice->source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
    }
    VoiceState State(VoiceId v) const override {
        const Voice* voice = Get(v);
        if (!voice) return VoiceState::Stopped;
        ALint state = AL_STOPPED;
        alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
        // A source that has not played yet is in AL_INITIAL, which counts as Stopped.
        return state == AL_PLAYING ? VoiceState::Playing : state == AL_PAUSED ? VoiceState::Paused : VoiceState::Stopped;
    }
    double Position(VoiceId v) const override {
        const Voice* voice = Get(v);
        if (!voice || State(v) == VoiceState::Stopped) return 0;
        ALfloat seconds = 0;
        alGetSourcef(voice->source, AL_SEC_OFFSET, &seconds);
        return seconds;
    }
    void SetListenerGain(float gain) override { alListenerf(AL_GAIN, std::clamp(gain, 0.0f, 1.0f)); }

    // The seconds are ignored, since the library keeps its own time. A voice holds its clip even
    // after Stop, so a buffer's weak reference cannot expire while that voice has it attached.
    void Advance(double) override {
        // Free the uploads of clips nobody holds any more (no voice refers to them either).
        for (auto it = m_buffers.begin(); it != m_buffers.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.buffer);
                it = m_buffers.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Voice {
        bool used = false;
        ALuint source = 0;
        std::shared_ptr<const AudioClip> clip;
    };
    struct Buffer {
        ALuint buffer = 0;
        std::weak_ptr<const AudioClip> clip;
    };

    Voice* Get(VoiceId v) {
        return v >= 0 && static_cast<std::size_t>(v) < m_voices.size() && m_voices[v].used ? &m_voices[v] : nullptr;
    }
    const Voice* Get(VoiceId v) const {
        return v >= 0 && static_cast<std::size_t>(v) < m_voices.size() && m_voices[v].used ? &m_voices[v] : nullptr;
    }

    // The clip is owned by whoever plays it; the cache keeps only a weak reference.
    ALuint BufferFor(const std::shared_ptr<const AudioClip>& owner) {
        const AudioClip& clip = *owner;
        // Looks up by id rather than by address, which a later clip could reuse.
        if (auto it = m_buffers.find(clip.id()); it != m_buffers.end()) return it->second.buffer;
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, clip.samples().data(),
                     static_cast<ALsizei>(clip.samples().size() * sizeof(std::int16_t)), clip.frequency());
        if (ALenum e = alGetError(); e != AL_NO_ERROR) {
            engine::Log::Error("Audio: could not upload sound '" + clip.name() + "' (OpenAL error " + std::to_string(e) +
                               ")");
            // A failed upload is not stored, so the next Start tries again; 0 is not a buffer name
            // OpenAL hands out, so it can mean failure.
            if (buffer) alDeleteBuffers(1, &buffer);
            return 0;
        }
        m_buffers[clip.id()] = {buffer, owner};
        return buffer;
    }

    ALCdevice* m_device;
    ALCcontext* m_context;
    std::string m_name;
    std::vector<Voice> m_voices;
    std::map<std::uint64_t, Buffer> m_buffers;
};

}  // namespace

// Opens the default device and makes a context current on it. A failure releases what was already
// opened and gives null with the reason in error; success passes both handles to the back end.
std::unique_ptr<Backend> MakeOpenAlBackend(std::string& error) {
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        error = "no default output device";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        // The error code is read before the device is closed.
        error = "the output device refused a context (ALC error " + std::to_string(alcGetError(device)) + ")";
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenAlBackend>(device, context);
}

}  // namespace audio::detail
