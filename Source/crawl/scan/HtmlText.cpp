// Collected texts of the link scanner.
#include "crawl/scan/HtmlText.h"

#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

void CHtmlText::AppendRaw(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (m_parts.empty() || m_parts.back().decoded)
        m_parts.push_back({false, {}});
    m_parts.back().text.append(bytes);
}

void CHtmlText::AppendDecoded(char32_t character)
{
    if (m_parts.empty() || !m_parts.back().decoded)
        m_parts.push_back({true, {}});
    AppendUtf8(m_parts.back().text, character);
}

std::string CHtmlText::ToUtf8(std::string_view charset) const
{
    std::string out;
    for (const Part& part : m_parts) {
        std::string text = part.decoded ? part.text : CharsetToUtf8(charset, part.text);
        // A NUL byte reads as U+FFFD, as browsers read it: no title or address carries one.
        for (size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', nul))
            text.replace(nul, 1, kUtf8Replacement);
        out += text;
    }
    return out;
}

std::string CHtmlText::Bytes() const
{
    std::string out;
    for (const Part& part : m_parts)
        out += part.text;
    return out;
}
