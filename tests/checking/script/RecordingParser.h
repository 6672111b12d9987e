// A script tree builder for the tests: it records every call of the grammar and the scanner and
// renders the calls as the tree the page model would hold, without the checker framework.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checking/script/JScriptParser.h"
#include "support/FailingStream.h"

namespace script_test {

// The builder operations by their slot.
enum Op {
    kReportError, kNextToken, kRecordLink, kComment, kLeaf, kAppendText, kAttribute, kOpen, kClose,
    kOpenStatement, kSetPosition, kCloseStatement, kLogError
};

struct Call {
    Call(Op op_, std::string name_ = {}, int line_ = 0, std::string text_ = {})
        : op(op_), name(std::move(name_)), line(line_), text(std::move(text_))
    {
    }

    Op op;
    // The element or attribute name; for a token its name ("T_identifier", "';'").
    std::string name;
    // The location's first line; for an error the current token's.
    int line = 0;
    // The text, message or attribute value; for an error the current token's text.
    std::string text;
    std::string tokenText;
    bool nullText = false;
    int token = 0;
};

// The grammar's name of a token code: "T_identifier", "';'", "end of file".
std::string TokenName(int token);

class RecordingParser : public CJScriptParser {
public:
    // With composed set, the comment, leaf and statement operations are left to the parser's
    // own versions (which call Open and Close) instead of being recorded as themselves.
    explicit RecordingParser(FILE* input, bool composed = false) : CJScriptParser(input), m_composed(composed) {}

    void ReportError(const char* message) override;
    int NextToken(JsValue* value, JsLocation* location) override;
    void RecordLink(std::string_view text, LinkType type) override;
    void Comment(const JsLocation& location, std::string_view text) override;
    void Leaf(const char* name, const JsLocation& location, std::string_view text) override;
    void AppendText(std::string_view text) override;
    void Attribute(const char* name, std::string_view value) override;
    void Open(const char* name, const JsLocation& location, std::string_view text) override;
    void Close(const char* name) override;
    void OpenStatement(const JsLocation& location) override;
    void SetPosition(const JsLocation& location) override;
    void CloseStatement() override;
    void LogError() override;

    // Throws a CMsgError from the call that opens an element beyond this depth.
    void FailBeyondDepth(int depth) { m_failBeyond = depth; }

    const std::vector<Call>& Calls() const { return m_calls; }
    // Open elements (opened less closed), the most that were open at once and the least (below 0:
    // an element closed that was never opened).
    int Depth() const { return m_depth; }
    int MostDepth() const { return m_mostDepth; }
    int LeastDepth() const { return m_leastDepth; }
    // The messages of the reported errors, in order.
    std::vector<std::string> Errors() const;
    // The tree, elements as name@line{attributes}(children), texts quoted: text appended to the
    // current element goes under the element that is current when the next element opens or
    // closes, as in the page model. An error is the leaf "error" at the current token's line.
    std::string Tree() const;
    // The tokens, comments and line-break texts in the order they arrived:
    // T_identifier"a"@1, comment"// c"@2, text";".
    std::string Tokens() const;

private:
    void Record(Call call);
    void Opened();
    void Closed();

    bool m_composed;
    std::vector<Call> m_calls;
    int m_depth = 0;
    int m_mostDepth = 0;
    int m_leastDepth = 0;
    int m_failBeyond = -1;
};

// What Parse did.
struct ParseResult {
    int result = -1;
    // The error it threw, if any: its code and text.
    bool threw = false;
    uint32_t errorCode = 0;
    std::string errorText;
};

// A script held in memory (a stream that may fail after some bytes) with its recorder.
class ScriptRun {
public:
    explicit ScriptRun(std::string script, bool composed = false);
    // Reading fails once this many bytes were read.
    struct FailAfter {
        size_t bytes;
    };
    ScriptRun(std::string script, FailAfter failAfter);

    RecordingParser& Parser() { return m_parser; }
    ParseResult Parse();
    // The scanner alone: reads every token, then RecordingParser::Tokens.
    std::string Scan();

private:
    OwnedStream m_stream;
    RecordingParser m_parser;
};

} // namespace script_test
