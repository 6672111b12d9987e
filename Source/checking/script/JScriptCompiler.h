// CJScriptCompiler: the script parser's tree builder for the page model. It writes the script's
// tree into the checker's model through the framework's DOM operations: every element at its
// line (column 1) with text type 2, so script text never counts as page prose. Element names are
// the fixed vocabulary of the grammar ("function", "statement", "id"...), which the checker's
// prefix ("wsx-") turns into model names; identifiers only ever become text or the value of
// "name".
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "checking/script/JScriptParser.h"
#include "foundation/XmlNode.h"

class CPage;
class CValidator;

class CJScriptCompiler : public CJScriptParser {
public:
    // The input, the page (null when the root has none) and the checker are borrowed.
    CJScriptCompiler(FILE* input, CPage* page, CValidator& checker);

    void ReportError(const char* message) override;
    void RecordLink(std::string_view text, LinkType type) override;
    void AppendText(std::string_view text) override;
    void Attribute(const char* name, std::string_view value) override;
    void Open(const char* name, const JsLocation& location, std::string_view text) override;
    void Close(const char* name) override;
    void SetPosition(const JsLocation& location) override;
    void LogError() override;

private:
    // The page line of a line of the script.
    int PageLine(int line) const;
    const char* PageAddress() const;

    CPage* m_page;
    CValidator& m_checker;
    // The elements this builder opened and has not closed, innermost last; none for one nested
    // beyond the model's depth limit. Positions go to the builder's own element (never to an
    // outer one that happens to be current), and no close reaches an element it did not open.
    std::vector<XmlNode> m_open;
};
