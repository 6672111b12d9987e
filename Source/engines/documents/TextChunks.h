// Text chunks of the document filter: the paragraph builder that the filters feed character by
// character, and the cutter that splits a chunk into pieces of at most 1,024 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Collects paragraphs as UTF-8 chunks. Line breaks (LF, CR LF, a lone CR, or LineBreak) stay
// as LF; other control characters below 0x20 except tab are dropped; optional hyphens (U+00AD)
// are dropped, non-breaking hyphens (U+2011) become "-" and no-break spaces (U+00A0) a blank.
// An unpaired surrogate becomes U+FFFD. Empty paragraphs add nothing.
class ParagraphBuilder {
public:
    explicit ParagraphBuilder(std::vector<std::string>& chunks) : m_chunks(chunks) {}

    void Add(char16_t unit);
    // UTF-8 text, repaired where invalid.
    void AddUtf8(std::string_view text);
    void LineBreak();
    void EndParagraph();

private:
    std::vector<std::string>& m_chunks;
    std::u16string m_text;
    bool m_afterCr = false;
};

inline constexpr size_t kMaxPieceCharacters = 1024;

// Splits text (valid UTF-8) into pieces of at most maxCharacters code points: a longer rest is
// cut after the last line break within its first maxCharacters characters, else after the last
// blank, else hard at maxCharacters. The separator ends the earlier piece; the pieces joined
// give the text back. An empty text gives no piece.
std::vector<std::string_view> CutTextPieces(std::string_view text, size_t maxCharacters = kMaxPieceCharacters);
