// CTemplateFile: an open HTML template, written around a map page: the part before its map
// marker comment (the header), then the map, then the part after it (the footer). Title and
// version markers and line ends are replaced on the way.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/FileHandle.h"

class CTemplateFile {
public:
    CTemplateFile() = default;
    // Takes over a file the caller opened for binary reading ("rb").
    explicit CTemplateFile(CFileHandle file) : m_file(std::move(file)) {}

    // Opens path for binary reading; false when it cannot (the caller then calls
    // ThrowTemplateNotFound).
    bool Open(const std::string& path);
    bool IsOpen() const { return static_cast<bool>(m_file); }

    // True when the template holds a map marker. Scans the whole file; false when it cannot be
    // rewound or read (the error is logged). CInternalError when no file is open.
    bool CheckValid();

    // Writes the template up to its first map marker (all of it without one) to out.
    // Throws CInternalError when no file is open (or out is null), CError 0xE000D when it
    // cannot be rewound, the scanner's CMsgError when it cannot be read (logged first) and
    // CWriteError (with outName) when out cannot be written: a page cut short is never a
    // successful save.
    void OutputHeader(FILE* out, std::string_view outName = {});
    // Writes what follows the first map marker (nothing without one); errors as OutputHeader.
    void OutputFooter(FILE* out, std::string_view outName = {});

private:
    void Output(FILE* out, std::string_view outName, bool footer, int notOpenLine);

    CFileHandle m_file;
};

// Throws the CTemplateError 0xE0019 (the template file cannot be opened).
[[noreturn]] void ThrowTemplateNotFound();
