/*
 * Forwards the listener volume to the current engine's AudioDevice; with no engine, reading gives
 * 1, full volume, while setting logs an error and changes nothing.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioDevice.h"
#include "platform/engine/Log.h"

namespace audio {

float AudioListener::volume() {
    engine::Engine* e = engine::Engine::Current();
    return e ? e->Service<AudioDevice>().listenerVolume() : 1.0f;
}

void AudioListener::SetVolume(float volume) {
    engine::Engine* e = engine::Engine::Current();
    if (!e) {
        engine::Log::Error("AudioListener::SetVolume: there is no engine; create the engine first");
        return;
    }
    e->Service<AudioDevice>().SetListenerVolume(volume);
}

}  // namespace audio
