// The body of the script fuzz target, shared with the replay test that runs its seeds in the
// normal build, and the counting builder that the script benchmark uses too.
//
// Any bytes go through the script scanner and grammar into a builder that only counts: the
// parse must end by itself (an in-memory stream never fails to read) with every element closed,
// and no message may be one of the parser generator's own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "checking/script/JScriptParser.h"

namespace script_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A tree builder that keeps counts and checks the order of its calls. The comment, leaf and
// statement operations are the parser's own (Open and Close); links and logged errors never
// arrive from the grammar.
class CountingBuilder : public CJScriptParser {
public:
    using CJScriptParser::CJScriptParser;

    void ReportError(const char* message) override
    {
        std::string_view text(message);
        Require(text.starts_with("parse error") || text == "parser stack overflow");
        ++errors;
        Leaf("error", GetTokenLocation(), text);
    }
    void RecordLink(std::string_view, LinkType) override { std::abort(); }
    void AppendText(std::string_view text) override { textBytes += text.size(); }
    void Attribute(const char*, std::string_view) override { Require(depth > 0); }
    void Open(const char*, const JsLocation& location, std::string_view text) override
    {
        Require(location.first_line >= 1 && location.first_line <= location.last_line);
        ++depth;
        ++elements;
        textBytes += text.size();
    }
    void Close(const char*) override
    {
        Require(depth > 0);
        --depth;
    }
    void SetPosition(const JsLocation& location) override
    {
        Require(depth > 0);
        Require(location.first_line >= 1);
    }
    void LogError() override { std::abort(); }

    int depth = 0;
    int64_t elements = 0;
    int64_t errors = 0;
    int64_t textBytes = 0;
};

inline int FuzzScript(const uint8_t* data, size_t size)
{
    std::vector<char> buffer;
    FILE* input = OpenBytes(buffer, data, size);
    if (input == nullptr)
        return 0;
    {
        CountingBuilder builder(input);
        int result = builder.Parse(); // an error thrown here is a fault: nothing can fail
        Require(result >= 0 && result <= 2);
        Require(builder.depth == 0);
    }
    std::fclose(input);
    return 0;
}

} // namespace script_fuzz
