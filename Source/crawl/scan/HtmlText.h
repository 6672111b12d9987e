// A text the link scanner collected (a value, the title, a DOCTYPE): the page's own bytes,
// which still need the page charset, kept apart from the characters that entity references
// decoded, which are UTF-8 already.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CHtmlText {
public:
    void AppendRaw(std::string_view bytes);
    void AppendDecoded(char32_t character);
    bool empty() const { return m_parts.empty(); }
    void clear() { m_parts.clear(); }

    // The text in UTF-8: raw runs converted with charset, decoded characters as they are, NUL
    // bytes as U+FFFD.
    std::string ToUtf8(std::string_view charset) const;
    // Raw runs and decoded characters side by side, unconverted (for logs and tests).
    std::string Bytes() const;

private:
    struct Part {
        bool decoded;
        std::string text;
    };
    std::vector<Part> m_parts;
};
