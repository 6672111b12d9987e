// Loading picture files: GIF, BMP, PNG, JPEG and ICO, told apart by their content. Every
// failure is logged ("CBitmapFile::Load failed err=%d" for a system error, "... hr=%x" for the
// program's own codes) and thrown as CReadError with the path: the system error of a file that
// cannot be opened or read, 0xE000D for anything that is not such a picture or is damaged,
// 0xE0003 for a file over 64 MB or a picture beyond the size limits. Nothing large is reserved
// before the size in the file's header has been checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engines/pictures/Picture.h"

// Largest picture file read.
inline constexpr size_t kMaxPictureFileBytes = 64 * 1024 * 1024;

// The picture in the file in fixed colours (Indexed217). When both maximums are above 0 it is
// first shrunk by the smallest whole factor that makes it fit them.
Picture LoadPictureFile(const std::string& path, int maxWidth, int maxHeight);

// The same for a file's bytes (errors name no file).
Picture LoadPictureFromMemory(std::span<const uint8_t> bytes, int maxWidth, int maxHeight);

// The picture in the file at its own size in 32 bits (Rgb32), decoded only.
Picture LoadPictureRgb(const std::string& path);

// What loading a file learns beyond its pixels: the size (a GIF's logical screen), whether it is
// a GIF, whether it has a palette (a GIF, an indexed or one-bit picture) and whether it has
// transparency (an alpha channel or a GIF's transparent index).
struct PictureProbe {
    int width = 0;
    int height = 0;
    bool gif = false;
    bool palette = false;
    bool transparent = false;
};

// Loads the file as LoadPictureRgb does (same limits, same errors) and keeps only its probe.
PictureProbe ProbePictureFile(const std::string& path);
