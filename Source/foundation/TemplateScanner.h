// CTemplateScanner: splits an HTML template into its tokens (marker comments, HEAD start tags,
// line ends, single bytes), one object per pass over the file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/ScannerBase.h"

// Token values; matching ignores case.
enum TemplateToken : int {
    kTplEnd = 0,           // end of the file
    kTplChar = 1,          // any other single byte
    kTplHeadTag = 2,       // "<head", anything but '>', then '>' (also "<header>")
    kTplMapMarker = 3,     // <!--WENDLESCOPE MAP--> (or the word WENDLESCOPE alone)
    kTplTitleMarker = 4,   // <!--WENDLESCOPE TITLE-->
    kTplLineEnd = 5,       // CR LF, CR or LF
    kTplVersionMarker = 6, // <!--WENDLESCOPE VERSION-->
};

class CTemplateScanner : public ScannerBase {
public:
    // Reads input from where it stands; never closes it.
    explicit CTemplateScanner(FILE* input);
    ~CTemplateScanner() override;

    // Throws a CMsgError (0xE000A, "TplScan").
    void LexerError(const char* message) override;

    // The next token's value; kTplEnd at the end of the file.
    int NextToken();
    // The last token's bytes (NULs included), valid until the next call.
    std::string_view TokenText() const { return m_text; }

    // For TplScan.l, which matches markers and HEAD tags piece by piece into the kept text.
    static constexpr int kKeptToken = -1; // the kept text is a whole token
    static constexpr int kGiveBack = -2;  // the kept text is no token: give it back as bytes
    void StartPiece(const char* text, size_t length, int token);
    void KeepPiece(const char* text, size_t length) { m_kept.append(text, length); }
    void SetKeptToken(int token) { m_keptToken = token; }
    bool KeptEndsWithDashes() const { return m_kept.ends_with("--"); }

private:
    int NextGivenBack();

    void* m_state = nullptr; // the flex scanner state
    std::string m_kept;
    int m_keptToken = kTplChar;
    size_t m_givenBack = std::string::npos; // next byte of m_kept to give back, npos when none
    std::string_view m_text;
};
