// The paragraph builder and the piece cutter.
#include "engines/documents/TextChunks.h"

#include <algorithm>

#include "foundation/TextConvert.h"

void ParagraphBuilder::Add(char16_t unit)
{
    // The flag is read and cleared first, so an LF is swallowed only when it comes directly after
    // a CR: "a\r\nb" gives one line break, while "a\r\rb" gives two.
    const bool afterCr = m_afterCr;
    m_afterCr = false;
    switch (unit) {
    case u'\r':
        LineBreak();
        m_afterCr = true;
        return;
    case u'\n':
        if (!afterCr)
            LineBreak();
        return;
    case u'\t':
        m_text.push_back(unit);
        return;
    case 0x00AD:
        return;
    case 0x00A0:
        m_text.push_back(u' ');
        return;
    case 0x2011:
        m_text.push_back(u'-');
        return;
    default:
        // Other control characters below 0x20 are dropped; every other unit, surrogates included,
        // is kept and left to WideToUtf8.
        if (unit >= 0x20)
            m_text.push_back(unit);
        return;
    }
}

void ParagraphBuilder::AddUtf8(std::string_view text)
{
    for (char16_t unit : OsToWide(text))
        Add(unit);
}

void ParagraphBuilder::LineBreak()
{
    m_text.push_back(u'\n');
}

void ParagraphBuilder::EndParagraph()
{
    // Resetting the CR flag keeps an LF that starts the next paragraph from being swallowed.
    m_afterCr = false;
    if (m_text.empty())
        return;
    m_chunks.push_back(WideToUtf8(m_text));
    m_text.clear();
}

std::vector<std::string_view> CutTextPieces(std::string_view text, size_t maxCharacters)
{
    std::vector<std::string_view> pieces;
    if (maxCharacters == 0)
        return pieces;
    while (!text.empty()) {
        // Walk at most maxCharacters characters, remembering the last line break and blank.
        size_t position = 0;
        size_t characters = 0;
        size_t afterLineBreak = 0;
        size_t afterBlank = 0;
        while (position < text.size() && characters < maxCharacters) {
            // The lead byte gives the sequence length. The position is clamped so that a truncated
            // sequence at the end cannot run past the text.
            const unsigned char byte = static_cast<unsigned char>(text[position]);
            size_t length = 1;
            if (byte >= 0xF0)
                length = 4;
            else if (byte >= 0xE0)
                length = 3;
            else if (byte >= 0xC0)
                length = 2;
            position = std::min(text.size(), position + length);
            ++characters;
            // These record the positions just after a line break or blank. A value of 0 means none
            // was seen, since any recorded position is at least 1.
            if (byte == '\n')
                afterLineBreak = position;
            else if (byte == ' ' || byte == '\t')
                afterBlank = position;
        }
        size_t cut = position;
        // A rest that fits is taken whole. With maxCharacters 5, "ab cdefg" walks "ab cd" and cuts
        // after the blank at 3, giving "ab "; the rest, "cdefg", then fits.
        if (position < text.size())
            cut = afterLineBreak != 0 ? afterLineBreak : (afterBlank != 0 ? afterBlank : position);
        pieces.push_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    return pieces;
}
