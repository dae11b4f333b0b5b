#pragma once
// A sound in memory: 16-bit PCM, mono or stereo, interleaved. Clips are shared (std::shared_ptr)
// and immutable; the audio back end uploads each clip once and frees the upload when the last
// reference goes.
//
// WAV files: RIFF/WAVE with a "fmt " chunk of PCM (format 1, or WAVE_FORMAT_EXTENSIBLE with the
// PCM sub-format), 16 bits per sample, one or two channels, any rate; other chunks are skipped.
// Not supported: 8/24/32-bit or floating-point samples, compressed formats, more channels.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

class AudioClip {
public:
    AudioClip(std::string name, std::vector<std::int16_t> samples, int channels, int frequency);
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // A clip from samples made in code. Null with `error` set when channels is not 1 or 2, the
    // frequency is not positive or the sample count is not a multiple of the channel count.
    static std::shared_ptr<const AudioClip> FromSamples(std::string name, std::vector<std::int16_t> samples,
                                                        int channels, int frequency, std::string* error = nullptr);
    // Reads a WAV file. Null with `error` naming the file and what is wrong with it.
    static std::shared_ptr<const AudioClip> Load(const std::filesystem::path& file, std::string* error = nullptr);
    // The game's sound `name` from the data folder (data/audio/<name>.wav). Clips stay cached while
    // anyone holds them. Null with an error log line when the file is missing or broken, or when
    // `name` is not a plain name (a path, a leading dot): nothing outside the folder is opened.
    static std::shared_ptr<const AudioClip> LoadNamed(std::string_view name);
    // The named clips loaded and still held by someone: for a caller that keeps them from one scene
    // to the next (a batch of headless rides builds the same scene again and again).
    static std::vector<std::shared_ptr<const AudioClip>> NamedInUse();

    // Writes the clip as a 16-bit PCM WAV file; false with `error` set on failure.
    bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

    const std::string& name() const { return m_name; }
    // Unique for the life of the process; back ends key their uploads by it.
    std::uint64_t id() const { return m_id; }
    int channels() const { return m_channels; }
    int frequency() const { return m_frequency; }
    const std::vector<std::int16_t>& samples() const { return m_samples; }
    // Sample frames (one sample per channel).
    std::size_t frameCount() const { return m_samples.size() / static_cast<std::size_t>(m_channels); }
    // Duration in seconds at pitch 1.
    double length() const { return static_cast<double>(frameCount()) / m_frequency; }

private:
    std::string m_name;
    std::uint64_t m_id;
    std::vector<std::int16_t> m_samples;
    int m_channels;
    int m_frequency;
};

}  // namespace audio
