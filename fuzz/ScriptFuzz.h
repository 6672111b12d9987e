// The body of the script fuzz target, shared with the replay test that runs its seeds in the
// normal build, and the counting builder that the script benchmark uses too.
//
// Any bytes go through the script checker's CheckBuffer into a page model: the checker must
// leave the model as deep as it found it (an in-memory stream never fails to read), no message
// may be one of the parser generator's own texts, and the model must serialise to XML that
// parses again (the model nests up to its depth limit, beyond the parser's default limit, so it
// is read as the program's own document).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "checking/TextAnalysis.h"
#include "checking/Validator.h"
#include "checking/script/JScriptParser.h"
#include "checking/script/JscriptValidator.h"
#include "foundation/Error.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"

namespace script_fuzz {

inline void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The messages of the grammar, as the model and the log get them.
inline bool IsParserMessage(std::string_view text)
{
    return text.starts_with("parse error") || text == "parser stack overflow";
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
        Require(IsParserMessage(text));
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
    CValidator root;
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    {
        CJscriptValidator checker(root);
        checker.CheckBuffer(reinterpret_cast<const char*>(data), size, "text/javascript");
    }
    Require(root.GetDepth() == 1);
    root.CloseElement();
    for (XmlNode error : root.GetModel().SelectNodes("//wsx-error"))
        Require(IsParserMessage(TextContent(error)));
    CXmlDoc again;
    try {
        again.LoadXML(Serialize(root.GetModel().Document()), XmlSourceKind::Own);
    } catch (CError* error) {
        CErrorHolder held(error);
        std::abort();
    }
    return 0;
}

} // namespace script_fuzz
