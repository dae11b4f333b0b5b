/*
 * Builds immutable sound clips from samples in memory or from WAV bytes, and writes them back as
 * WAV. FromSamples and Load check their input before constructing, so a clip they return has one
 * or two channels, a positive rate and whole frames. LoadNamed turns a name into a path, hands it
 * to Load and keeps a weak reference, so requests for a sound still in use share one clip.
 * Failures give a null pointer or false, with the text going to the caller's optional string or,
 * for LoadNamed, to the log.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace audio {

namespace {

// Ids count up from 1 and are not reused, so an upload keyed by id cannot be mistaken for that of
// a clip that has since died.
std::uint64_t NextClipId() {
    static std::uint64_t next = 1;  // main thread only
    return next++;
}

std::uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Writes the low byte first whatever the host's byte order: 44100 is 0xAC44 and goes out as 44 AC
// 00 00.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// Takes its arguments unchecked; frameCount divides by the channel count, so direct callers must
// not pass zero.
AudioClip::AudioClip(std::string name, std::vector<std::int16_t> samples, int channels, int frequency)
    : m_name(std::move(name)), m_id(NextClipId()), m_samples(std::move(samples)), m_channels(channels),
      m_frequency(frequency) {}

std::shared_ptr<const AudioClip> AudioClip::FromSamples(std::string name, std::vector<std::int16_t> samples,
                                                        int channels, int frequency, std::string* error) {
    if (channels != 1 && channels != 2) {
        SetError(error, "audio clip '" + name + "': " + std::to_string(channels) + " channels; only mono and stereo");
        return nullptr;
    }
    if (frequency <= 0) {
        SetError(error, "audio clip '" + name + "': sample rate " + std::to_string(frequency) + " is not positive");
        return nullptr;
    }
    // Five samples in stereo are refused, 5 % 2 being 1; an empty vector passes and gives a clip
    // of no frames.
    if (samples.size() % static_cast<std::size_t>(channels) != 0) {
        SetError(error, "audio clip '" + name + "': the sample count is not a multiple of the channel count");
        return nullptr;
    }
    return std::make_shared<const AudioClip>(std::move(name), std::move(samples), channels, frequency);
}

std::shared_ptr<const AudioClip> AudioClip::Load(const std::filesystem::path& file, std::string* error) {
    const std::string what = "audio file '" + file.string() + "'";
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        SetError(error, what + ": cannot be opened");
        return nullptr;
    }
    // One read of the whole file: the game's sounds are loaded with every scene.
    std::vector<unsigned char> bytes;
    if (const std::streamoff size = in.tellg(); size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        // Keeps just the bytes really read, so the bounds checks below hold after a short read.
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        SetError(error, what + ": not a RIFF/WAVE file");
        return nullptr;
    }
    int channels = 0, frequency = 0, bits = 0;
    bool haveFormat = false;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    // A chunk is a 4-byte tag and a 4-byte size, then its body; the loop condition also keeps
    // available from going below zero.
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + pos;
        const std::uint32_t size = U32(chunk + 4);
        const std::size_t body = pos + 8;
        const std::size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || available < 16) {
                SetError(error, what + ": the format chunk is too short");
                return nullptr;
            }
            const unsigned char* f = bytes.data() + body;
            std::uint16_t format = U16(f);
            channels = U16(f + 2);
            // A rate above the int range turns negative here and is refused by the range check
            // after the loop.
            frequency = static_cast<int>(U32(f + 4));
            bits = U16(f + 14);
            if (format == 0xFFFE && size >= 40 && available >= 40) format = U16(f + 24);  // extensible: sub-format
            if (format != 1) {
                SetError(error, what + ": sample format " + std::to_string(format) + " is not PCM");
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = bytes.data() + body;
            dataSize = size;
            if (dataSize > available) {
                SetError(error, what + ": the data chunk is cut short (" + std::to_string(available) + " of " +
                                    std::to_string(size) + " bytes)");
                return nullptr;
            }
        }
        // A 5-byte body at offset 20 ends at 25, and the next chunk starts at 26.
        pos = body + size + (size & 1);  // chunks are padded to an even size
    }
    // Checked after the walk, so the format and data chunks may come in either order.
    if (!haveFormat) {
        SetError(error, what + ": no format chunk");
        return nullptr;
    }
    if (bits != 16) {
        SetError(error, what + ": " + std::to_string(bits) + "-bit samples; only 16-bit PCM is supported");
        return nullptr;
    }
    if (!data) {
        SetError(error, what + ": no data chunk");
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        SetError(error, what + ": " + std::to_string(channels) + " channels; only mono and stereo are supported");
        return nullptr;
    }
    if (frequency <= 0 || frequency > 384000) {
        SetError(error, what + ": sample rate " + std::to_string(frequency) + " is out of range");
        return nullptr;
    }
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    // The division drops an incomplete last frame: 10 bytes of stereo at 4 bytes a frame give 2
    // frames, so 4 samples.
    std::vector<std::int16_t> samples((dataSize / frameBytes) * static_cast<std::size_t>(channels));
    // WAV samples are little-endian, so such a host can copy them whole; others assemble each from
    // its two bytes.
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(samples.data(), data, samples.size() * sizeof(std::int16_t));
    else
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(U16(data + 2 * i));
    return std::make_shared<const AudioClip>(file.stem().string(), std::move(samples), channels, frequency);
}

std::shared_ptr<const AudioClip> AudioClip::LoadNamed(std::string_view name) {
    // The transparent comparator lets find take the string_view without building a string. An
    // entry whose clip has died fails to lock and is overwritten by the next good load; failures
    // are not stored, so a repeated call tries the disk again.
    static std::map<std::string, std::weak_ptr<const AudioClip>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end())
        if (auto clip = it->second.lock()) return clip;
    // Names come from content files, some of them players' own: only a plain name inside the
    // audio folder is ever opened.
    const bool plain = !name.empty() && name.size() <= 128 && name.front() != '.' &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '_' || c == '-' || c == '.' || c == ' ';
                       });
    if (!plain) {
        engine::Log::Error("Sound '" + std::string(name) + "' is not a sound name (letters, digits, \"_\", \"-\", \".\")");
        return nullptr;
    }
    const std::filesystem::path file = engine::DataDir() / "audio" / (std::string(name) + ".wav");
    std::string error;
    auto clip = Load(file, &error);
    if (!clip) {
        engine::Log::Error("Sound '" + std::string(name) + "' could not be loaded: " + error);
        return nullptr;
    }
    cache[std::string(name)] = clip;
    return clip;
}

bool AudioClip::Save(const std::filesystem::path& file, std::string* error) const {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(m_samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. One second of mono at 44100 Hz has 88200 data bytes, hence
    // 88236 here.
    PutU32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(m_channels));
    PutU32(out, static_cast<std::uint32_t>(m_frequency));
    PutU32(out, static_cast<std::uint32_t>(m_frequency * m_channels * 2));
    PutU16(out, static_cast<std::uint16_t>(m_channels * 2));
    PutU16(out, 16);
    out += "data";
    PutU32(out, dataBytes);
    // The cast keeps the bit pattern: -2 becomes 0xFFFE and is written as FE FF.
    for (std::int16_t s : m_samples) PutU16(out, static_cast<std::uint16_t>(s));
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (!f || !f.write(out.data(), static_cast<std::streamsize>(out.size()))) {
        SetError(error, "audio file '" + file.string() + "': cannot be written");
        return false;
    }
    return true;
}

}  // namespace audio
