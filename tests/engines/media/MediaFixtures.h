// Small media files made in memory for the media probe's tests, fuzz seeds and benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace media_fixtures {

inline void PutLe(std::string& out, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// A PCM WAV file of samples silent samples.
inline std::string WavBytes(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t samples)
{
    const uint32_t blockAlign = channels * bits / 8u;
    const uint32_t dataBytes = samples * blockAlign;
    std::string out = "RIFF";
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * blockAlign, 4);
    PutLe(out, blockAlign, 2);
    PutLe(out, bits, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    out.append(dataBytes, bits == 8 ? '\x80' : '\0');
    return out;
}

// A format-0 MIDI file with one note.
inline std::string MidiBytes()
{
    std::string track("\x00\x90\x3C\x40\x60\x80\x3C\x40\x00\xFF\x2F\x00", 12);
    std::string out("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
    out += "MTrk";
    out += std::string("\0\0\0", 3) + static_cast<char>(track.size());
    return out + track;
}

} // namespace media_fixtures
