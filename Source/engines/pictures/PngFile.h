// CPngFile: writes a picture as a PNG file through libpng. Indexed217 pictures become palette
// files whose palette is the 217 fixed colours in table order (no transparency chunk); Rgb32
// pictures become 8-bit RGB files, or palette files when written in fixed colours. Rows are written top first.
#pragma once

#include "engines/pictures/BitmapFile.h"

class CPngFile : public CBitmapFile {
public:
    using CBitmapFile::CBitmapFile;

    // Writes an Rgb32 picture as the palette file ConvertToFixedColours of it would give, each
    // row converted as it is written (no converted copy of the picture).
    void WriteInFixedColours() { m_fixedColours = true; }

    // Writes the picture into the sink. A failed write gives CWriteError with its mapped errno,
    // an error of libpng itself 0xE000A (its message in the log), no memory 0xE0003. Logs
    // "CPngFile::Save failed" on failure.
    void Write(ByteSink& sink) override;

private:
    bool m_fixedColours = false;
};
