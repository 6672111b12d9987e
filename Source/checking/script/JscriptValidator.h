// CJscriptValidator: the checker of scripts (kind "jscript"). It mirrors a script file, or the
// text of a script element that the markup checker hands over, into the page model under the
// element "wsx-script": functions, blocks, statements, expressions, literals, identifiers,
// operators, comments and syntax errors, each at its line. It raises no issue itself: the rules
// test that tree. CJavaScript::Parse runs the scanner and grammar (CJScriptCompiler) over one
// script.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "checking/Validator.h"

class CFileHandle;

class CJscriptValidator : public CValidator {
public:
    explicit CJscriptValidator(CValidator& creator) : CValidator(creator) {}

    std::string GetKind() const override { return "jscript"; }
    // A script held in memory, read where it lies (no file is written); nothing for length 0.
    void CheckBuffer(const char* data, size_t length, std::string_view mimeType) override;
    // A script file; one that cannot be opened leaves only its log lines.
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;

    // What both share: mirrors the script of an open stream as "wsx-script" and closes the
    // stream. A read error or any other failure of the parse is logged and ends the script: the
    // elements written stay and are closed. name: the path, or a label, for the log.
    void ParseScript(CFileHandle& file, const std::string& name);
};

class CJavaScript {
public:
    // Builds the compiler over the stream and parses the script into the checker's model. A
    // scanner, read or model error ends the parse and is thrown as itself; the elements open by
    // then stay open. Returns the parser's answer (see CJScriptParser::Parse).
    static int Parse(FILE* file, CPage* page, CValidator& checker);
};

// Enters the script checker into the checker registry.
void RegisterScriptChecker();
