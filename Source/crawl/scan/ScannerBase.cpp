// Stand-in for the shared scanner base.
#include "crawl/scan/ScannerBase.h"

void ScannerBase::LexerOutput(const char*, size_t) {}

size_t ScannerBase::LexerInput(char* buffer, size_t max)
{
    // A zero read is the end of the input unless ferror is set; then LexerError, which never
    // returns, throws.
    size_t read = std::fread(buffer, 1, max, m_input);
    if (read == 0 && std::ferror(m_input))
        LexerError("YY_INPUT() in flex scanner failed");
    return read;
}
