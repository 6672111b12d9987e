// CGIFFile: writes an Indexed217 picture as a GIF87a file in the fixed colours, with the
// product's name and version as its comment; and SaveThumbnail, which writes page thumbnails.
#pragma once

#include <string>

#include "engines/pictures/BitmapFile.h"

class CGIFFile : public CBitmapFile {
public:
    using CBitmapFile::CBitmapFile;

    // Writes the picture into the sink. An Rgb32 picture (callers convert first), a comment of
    // no or more than 255 bytes, or a write that failed without a system error give CWriteError
    // 0xE000A; a failed write otherwise its mapped errno; no memory 0xE0003. Logs
    // "CGIFFile::Save failed" on failure.
    void Write(ByteSink& sink) override;
};

// Writes picture as pathWithoutExtension + ".gif". A failure is logged ("SaveThumbnail failed")
// and not passed on: false.
bool SaveThumbnail(const std::string& pathWithoutExtension, const Picture& picture);
