// Picture and sound files for pages the engine tests and benchmarks serve: one-colour PNGs, an
// animated GIF that never stops changing, a short tone.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>

namespace engine_test {

// A PNG of one colour (0xRRGGBB), as Qt writes it.
inline std::string PngOf(int width, int height, uint32_t colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A GIF of 1 x 1 pixels that turns from CC3333 to 3366CC and back every 100 ms, for ever.
inline std::string EndlessAnimation()
{
    // clang-format off
    const unsigned char bytes[] = {
        'G',  'I',  'F',  '8',  '9',  'a', 1, 0, 1, 0, 0x80, 0, 0,                   // screen, 2 colours
        0xCC, 0x33, 0x33, 0x33, 0x66, 0xCC,                                          // the colours
        0x21, 0xFF, 11,   'N',  'E',  'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0, // loop for ever
        0x21, 0xF9, 4,    0,    10,   0,   0,   0,   0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, // frame 1, 100 ms
        2,    2,    0x44, 0x01, 0,                                                   // pixel of colour 0
        0x21, 0xF9, 4,    0,    10,   0,   0,   0,   0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, // frame 2, 100 ms
        2,    2,    0x4C, 0x01, 0,                                                   // pixel of colour 1
        0x3B};
    // clang-format on
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

// One second of a square tone as an 8 kHz, 8-bit mono WAV file.
inline std::string Tone()
{
    const uint32_t samples = 8000;
    std::string wav = "RIFF";
    auto add32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto add16 = [&wav](uint16_t v) {
        wav += static_cast<char>(v & 0xFF);
        wav += static_cast<char>(v >> 8);
    };
    add32(36 + samples);
    wav += "WAVEfmt ";
    add32(16);
    add16(1); // PCM
    add16(1); // mono
    add32(8000);
    add32(8000);
    add16(1);
    add16(8);
    wav += "data";
    add32(samples);
    for (uint32_t i = 0; i < samples; ++i)
        wav += static_cast<char>((i / 9) % 2 == 0 ? 0x20 : 0xE0);
    return wav;
}

} // namespace engine_test
