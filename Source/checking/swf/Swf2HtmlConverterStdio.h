// Swf2HtmlConverterStdio: the converter over files and the standard streams, with its messages on
// the standard error stream ("swf2html: " and the message). Swf2HtmlConverterStdioHook adds the
// buttons: the action strings "play" and "stop" become buttons that name them.
#pragma once

#include <cstdio>
#include <string>

#include "checking/swf/Swf2HtmlConverter.h"

class Swf2HtmlConverterStdio : public Swf2HtmlConverter {
public:
    // inputPath null or "-": the standard input; outputPath null: the standard output. An output
    // file is made anew (or emptied). False when a file cannot be opened or written, or the
    // conversion fails; what was written of the page stays.
    bool Convert(const char* inputPath, const char* outputPath);
    // Borrowed streams, left open; the output is flushed.
    bool Convert(FILE* input, FILE* output);

protected:
    void PutChar(char c) override;
    void PutText(std::string_view text) override;
    size_t ReadBytes(uint8_t* buffer, size_t count) override;
    void ReportError(const char* message) override;

private:
    FILE* m_input = nullptr;
    FILE* m_output = nullptr;
};

class Swf2HtmlConverterStdioHook : public Swf2HtmlConverterStdio {
protected:
    void Link(std::string_view text) override;
};
