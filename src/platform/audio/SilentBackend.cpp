/*
 * Keeps voices without making a sound. Time comes from Advance, which moves each playing voice by
 * the seconds it is given, so a sound still ends, loops and reports a position. Start, Pause,
 * Resume and Stop change the state that decides whether Advance touches a voice. A VoiceId is an
 * index into m_voices; with an id that Get does not find, a call changes nothing and a query
 * answers Stopped or 0.
 */
#include <cmath>
#include <vector>

#include "platform/audio/Backend.h"

namespace audio::detail {

namespace {

class SilentBackend final : public Backend {
public:
    std::string name() const override { return "silent"; }
    bool silent() const override { return true; }

    VoiceId CreateVoice() override {
        // Freed slots are reused first and the vector never shrinks, so the ids of the other
        // voices stay valid.
        for (std::size_t i = 0; i < m_voices.size(); ++i)
            if (!m_voices[i].used) {
                m_voices[i] = Voice{};
                m_voices[i].used = true;
                return static_cast<VoiceId>(i);
            }
        m_voices.push_back(Voice{});
        m_voices.back().used = true;
        return static_cast<VoiceId>(m_voices.size() - 1);
    }
    void DestroyVoice(VoiceId v) override {
        if (Voice* voice = Get(v)) *voice = Voice{};
    }
    void Start(VoiceId v, std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override {
        Voice* voice = Get(v);
        if (!voice) return;
        voice->clip = std::move(clip);
        voice->params = params;
        voice->position = 0;
        // With no clip, or a clip without frames, the voice is Stopped from the start and Advance
        // skips it.
        voice->state = voice->clip && voice->clip->frameCount() > 0 ? VoiceState::Playing : VoiceState::Stopped;
    }
    void Stop(VoiceId v) override {
        if (Voice* voice = Get(v)) {
            voice->state = VoiceState::Stopped;
            voice->position = 0;
        }
    }
    void Pause(VoiceId v) override {
        if (Voice* voice = Get(v); voice && voice->state == VoiceState::Playing) voice->state = VoiceState::Paused;
    }
    void Resume(VoiceId v) override {
        if (Voice* voice = Get(v); voice && voice->state == VoiceState::Paused) voice->state = VoiceState::Playing;
    }
    void Update(VoiceId v, const VoiceParams& params) override {
        if (Voice* voice = Get(v)) voice->params = params;
    }
    VoiceState State(VoiceId v) const override {
        const Voice* voice = Get(v);
        return voice ? voice->state : VoiceState::Stopped;
    }
    double Position(VoiceId v) const override {
        const Voice* voice = Get(v);
        return voice ? voice->position : 0;
    }
    void SetListenerGain(float) override {}

    void Advance(double seconds) override {
        for (Voice& v : m_voices) {
            if (!v.used || v.state != VoiceState::Playing || !v.clip) continue;
            const double length = v.clip->length();
            v.position += seconds * v.params.pitch;
            if (v.position < length) continue;
            if (v.params.loop && length > 0) {
                // A looping 2 s clip at 1.9 s, advanced by 0.25 s at pitch 1, reaches 2.15 and
                // goes on from 0.15. fmod also covers a step longer than the whole clip.
                v.position = std::fmod(v.position, length);
            } else {
                v.state = VoiceState::Stopped;
                v.position = 0;
            }
        }
    }

private:
    using Voice = VoiceSlot;  // its position is in seconds
    Voice* Get(VoiceId v) { return UsedVoice(m_voices, v); }
    const Voice* Get(VoiceId v) const { return UsedVoice(m_voices, v); }
    std::vector<Voice> m_voices;
};

}  // namespace

std::unique_ptr<Backend> MakeSilentBackend() { return std::make_unique<SilentBackend>(); }

}  // namespace audio::detail
