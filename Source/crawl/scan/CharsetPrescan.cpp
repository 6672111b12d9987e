// The prescan of a page's first bytes for its declared encoding.
#include "crawl/scan/CharsetPrescan.h"

#include "platform/AsciiCase.h"

namespace {

// The prescan's white space is space, tab, line feed, form feed and carriage return; a vertical
// tab is not one of them.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Run, Meta and Attribute share one cursor, m_at, over the window. Each step leaves m_at past what
// it consumed, so whichever method found a tag also reads that tag's attributes.
class Prescan {
public:
    // A declaration that starts before the cut but runs past it is read only up to the cut. A
    // shorter input is kept whole, because substr clamps the count.
    explicit Prescan(std::string_view bytes) : m_in(bytes.substr(0, kCharsetPrescanBytes)) {}

    // Returns the first non-empty label that any meta element yields, or "" when the window ends
    // first. A meta element without a usable declaration does not stop the scan.
    std::string Run()
    {
        while (m_at < m_in.size()) {
            std::string_view rest = m_in.substr(m_at);
            if (rest.starts_with("<!--")) {
                // The search starts at m_at + 2, so "<!-->" closes itself: its "--" overlaps the
                // opener. With no "-->" the rest of the window is treated as a comment, and the
                // loop ends.
                size_t close = m_in.find("-->", m_at + 2);
                m_at = close == std::string_view::npos ? m_in.size() : close + 3;
            } else if (StartsWithNoCase(rest, "<meta") && rest.size() > 5 && (IsSpace(rest[5]) || rest[5] == '/')) {
                // The name must be followed by a space or a slash, so "<meta>" and "<metadata"
                // fall to the generic tag branch and declare nothing. The space or slash itself is
                // consumed by Attribute's leading skip.
                m_at += 5;
                std::string charset = Meta();
                if (!charset.empty())
                    return charset;
            } else if ((rest.size() > 1 && rest[0] == '<' && IsAsciiLetter(rest[1])) ||
                       (rest.size() > 2 && rest.starts_with("</") && IsAsciiLetter(rest[2]))) {
                // Another tag: its name, then its attributes.
                while (m_at < m_in.size() && !IsSpace(m_in[m_at]) && m_in[m_at] != '>')
                    ++m_at;
                std::string name;
                std::string value;
                // Each attribute is read and thrown away, so a '>' inside a quoted value does not
                // end the tag early.
                while (Attribute(name, value)) {
                }
            } else if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
                // Other markup, such as "<!DOCTYPE", "<?xml" or "</3", ends at the next '>'. The
                // search starts past the two-byte opener.
                size_t close = m_in.find('>', m_at + 2);
                m_at = close == std::string_view::npos ? m_in.size() : close + 1;
            } else {
                ++m_at;
            }
        }
        return {};
    }

private:
    // The attributes of a meta element: its encoding when they declare one.
    std::string Meta()
    {
        bool gotPragma = false;
        bool needPragma = false;
        bool seenCharset = false;
        bool seenContent = false;
        bool seenEquiv = false;
        std::string charset;
        std::string name;
        std::string value;
        while (Attribute(name, value)) {
            if (name == "http-equiv" && !seenEquiv) {
                seenEquiv = true;
                gotPragma = value == "content-type";
            } else if (name == "content" && !seenContent) {
                seenContent = true;
                // A label from content is taken only if no charset attribute came first. A charset
                // attribute read later still replaces it and clears needPragma.
                if (charset.empty()) {
                    std::string found = CharsetOfContent(value);
                    if (!found.empty()) {
                        charset = found;
                        needPragma = true;
                    }
                }
            } else if (name == "charset" && !seenCharset) {
                seenCharset = true;
                charset = std::string(TrimAsciiWhiteSpace(value));
                needPragma = false;
            }
        }
        // For example, <meta content="text/html; charset=koi8-r"> without http-equiv gives "",
        // because needPragma is set and gotPragma is not. charset="" also gives "".
        if (charset.empty() || (needPragma && !gotPragma))
            return {};
        if (charset.starts_with("utf-16"))
            return "utf-8";
        return charset;
    }

    // The next attribute of the tag, name and value in lower case; false at the tag's end.
    bool Attribute(std::string& name, std::string& value)
    {
        // Both outputs are cleared first, so a caller looping on this never sees the previous
        // attribute's value.
        name.clear();
        value.clear();
        // Slashes are skipped like spaces, so "/>" ends the tag at the '>' test below.
        while (m_at < m_in.size() && (IsSpace(m_in[m_at]) || m_in[m_at] == '/'))
            ++m_at;
        if (m_at >= m_in.size())
            return false;
        if (m_in[m_at] == '>') {
            ++m_at;
            return false;
        }
        // An '=' ends the name only after at least one byte. For "==a" the name is "=" and the
        // value is "a".
        for (; m_at < m_in.size(); ++m_at) {
            char c = m_in[m_at];
            if (c == '=' && !name.empty())
                break;
            if (IsSpace(c) || c == '/' || c == '>')
                break;
            name += AsciiLower(c);
        }
        while (m_at < m_in.size() && IsSpace(m_in[m_at]))
            ++m_at;
        // With no '=' after the name, the value stays empty and m_at rests on the next attribute
        // or on '>'.
        if (m_at >= m_in.size() || m_in[m_at] != '=')
            return true;
        ++m_at;
        while (m_at < m_in.size() && IsSpace(m_in[m_at]))
            ++m_at;
        if (m_at >= m_in.size())
            return true;
        char quote = m_in[m_at];
        // A quoted value may hold spaces and '>'. An unclosed quote runs to the end of the window.
        if (quote == '"' || quote == '\'') {
            ++m_at;
            while (m_at < m_in.size() && m_in[m_at] != quote)
                value += AsciiLower(m_in[m_at++]);
            if (m_at < m_in.size())
                ++m_at;
            return true;
        }
        // An unquoted value stops at white space or '>'; a '/' stays in the value.
        while (m_at < m_in.size() && !IsSpace(m_in[m_at]) && m_in[m_at] != '>')
            value += AsciiLower(m_in[m_at++]);
        return true;
    }

    // "text/html; charset=utf-8" gives "utf-8".
    static std::string CharsetOfContent(std::string_view content)
    {
        // Each "charset" in the text is tried in turn, and one not followed by '=' (after spaces)
        // is passed over. So "charsetx; charset=utf-8" still yields utf-8. The text is already
        // lower case, so this case-sensitive find is enough.
        for (size_t at = content.find("charset"); at != std::string_view::npos;
             at = content.find("charset", at + 7)) {
            size_t i = at + 7;
            while (i < content.size() && IsSpace(content[i]))
                ++i;
            if (i >= content.size() || content[i] != '=')
                continue;
            ++i;
            while (i < content.size() && IsSpace(content[i]))
                ++i;
            // An '=' at the very end gives "" and ends the search.
            if (i >= content.size())
                return {};
            char quote = content[i];
            if (quote == '"' || quote == '\'') {
                size_t close = content.find(quote, i + 1);
                // An unclosed quote gives "". A closed one gives the text between the quotes,
                // which may be empty.
                return close == std::string_view::npos ? std::string() : std::string(content.substr(i + 1, close - i - 1));
            }
            size_t end = i;
            // An unquoted label ends at white space or ';': "charset=utf-8;x" gives "utf-8".
            while (end < content.size() && !IsSpace(content[end]) && content[end] != ';')
                ++end;
            return std::string(content.substr(i, end - i));
        }
        return {};
    }

    // This borrows the caller's bytes, which must outlive the Prescan.
    std::string_view m_in;
    size_t m_at = 0;
};

} // namespace

// The three-byte UTF-8 mark is tested first; the two UTF-16 marks differ only in byte order.
std::string_view ByteOrderMarkCharset(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return "utf-8";
    if (bytes.starts_with("\xFF\xFE"))
        return "utf-16le";
    if (bytes.starts_with("\xFE\xFF"))
        return "utf-16be";
    return {};
}

// A fresh Prescan is made for each call, so no cursor state carries over between pages.
std::string PrescanMetaCharset(std::string_view bytes)
{
    return Prescan(bytes).Run();
}
