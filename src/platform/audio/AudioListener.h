#pragma once
// The global listener volume of the running game (the engine::Engine::Current() engine's audio
// device): 0 mutes every source, 1 is full volume. Used by the sound toggle and while a video
// advert is on screen.

namespace audio {

class AudioListener {
public:
    static float volume();
    // Clamped to 0..1.
    static void SetVolume(float volume);
};

}  // namespace audio
