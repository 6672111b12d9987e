// Swf2HtmlConverterStdio and Swf2HtmlConverterStdioHook.
#include "checking/swf/Swf2HtmlConverterStdio.h"

#include <cstring>
#include <string>

#include "foundation/FileHandle.h"

namespace {

const char kWriteFailed[] = "error: Can't write the output file\n";

std::string CantOpen(const char* path)
{
    return std::string("error: Can't open file ") + path + "\n";
}

} // namespace

bool Swf2HtmlConverterStdio::Convert(const char* inputPath, const char* outputPath)
{
    CFileHandle inputFile;
    FILE* input = stdin;
    // A null path or "-" reads the standard input; any other path is opened in binary mode, so the
    // movie's bytes arrive unchanged.
    if (inputPath != nullptr && std::strcmp(inputPath, "-") != 0) {
        if (!inputFile.fopen(inputPath, "rb")) {
            ReportError(CantOpen(inputPath).c_str());
            return false;
        }
        input = inputFile.get();
    }
    CFileHandle outputFile;
    FILE* output = stdout;
    if (outputPath != nullptr) {
        if (!outputFile.fopen(outputPath, "wb")) {
            ReportError(CantOpen(outputPath).c_str());
            return false;
        }
        output = outputFile.get();
    }
    bool converted = Convert(input, output);
    // A failed close is reported only when the conversion itself succeeded, because a failed
    // conversion has already sent its own reason to ReportError and one message a failure is
    // enough.
    if (outputPath != nullptr && !outputFile.fclose() && converted) {
        ReportError(kWriteFailed);
        return false;
    }
    return converted;
}

bool Swf2HtmlConverterStdio::Convert(FILE* input, FILE* output)
{
    m_input = input;
    m_output = output;
    bool converted = Swf2HtmlConverter::Convert();
    // PutChar and PutText never check their results, so a write error surfaces here: the flush
    // pushes out what is buffered and ferror catches any earlier failed write on the stream.
    bool written = std::fflush(output) == 0 && std::ferror(output) == 0;
    m_input = nullptr;
    m_output = nullptr;
    if (converted && !written) {
        ReportError(kWriteFailed);
        return false;
    }
    return converted;
}

// The streams belong to the conversion while it runs: no other thread writes them, so the page
// (a call for every glyph) goes out without taking the stream's lock each time.
void Swf2HtmlConverterStdio::PutChar(char c)
{
    fputc_unlocked(static_cast<unsigned char>(c), m_output);
}

void Swf2HtmlConverterStdio::PutText(std::string_view text)
{
    fwrite_unlocked(text.data(), 1, text.size(), m_output);
}

size_t Swf2HtmlConverterStdio::ReadBytes(uint8_t* buffer, size_t count)
{
    return fread_unlocked(buffer, 1, count, m_input);
}

// The messages end with their own line feed: one line a message.
void Swf2HtmlConverterStdio::ReportError(const char* message)
{
    size_t length = std::strlen(message);
    // The trailing line feed is dropped so the format's own line feed ends every message exactly
    // once: "error: x\n" and "error: x" both print "swf2html: error: x" and a line feed.
    if (length > 0 && message[length - 1] == '\n')
        --length;
    std::fprintf(stderr, "swf2html: %.*s\n", static_cast<int>(length), message);
}

void Swf2HtmlConverterStdioHook::Link(std::string_view text)
{
    // Only "play" and "stop" strings that fail the link test become buttons; with links off, or
    // for a link candidate, the string goes to the base Link unchanged.
    if (m_linksEnabled && !IsLinkCandidate(text) && (text == "play" || text == "stop")) {
        Write("<button type=\"button\" onclick=\"");
        WriteEscaped(text);
        Write("\"></button>");
        return;
    }
    Swf2HtmlConverterStdio::Link(text);
}
