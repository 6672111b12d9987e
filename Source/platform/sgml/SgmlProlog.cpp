// The prolog scan.
#include "platform/sgml/SgmlProlog.h"

namespace {

// Only these four characters count as blanks, so a form feed or other whitespace after "<!DOCTYPE"
// makes the scan give nothing.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Uppercases ASCII letters only, without regard to locale; bytes of multibyte UTF-8 pass
// unchanged, so keywords match only in their ASCII spellings.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A cursor over the text: Take, SkipPast and Literal move it only when they succeed and leave it
// in place on false, while SkipBlanks and Name always consume what they pass; the position never
// passes the text's end.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    size_t Offset() const { return m_pos; }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Gives '\0' at the end, which IsBlank and every compared character reject, so callers need no
    // separate end test.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_text[m_pos]))
            ++m_pos;
    }
    // Consumes the literal text when it comes next; keywords compare without case.
    bool Take(std::string_view literal, bool anyCase = false)
    {
        // The subtraction cannot wrap, since the position never exceeds the text's size.
        if (m_text.size() - m_pos < literal.size())
            return false;
        for (size_t i = 0; i < literal.size(); ++i) {
            char c = m_text[m_pos + i];
            if (anyCase ? Upper(c) != Upper(literal[i]) : c != literal[i])
                return false;
        }
        m_pos += literal.size();
        return true;
    }
    // Moves past the next occurrence of the mark; false when there is none.
    bool SkipPast(std::string_view mark)
    {
        size_t found = m_text.find(mark, m_pos);
        if (found == std::string_view::npos)
            return false;
        m_pos = found + mark.size();
        return true;
    }
    size_t Find(std::string_view mark) const { return m_text.find(mark, m_pos); }
    // A run of characters up to a blank, ">" or "[".
    std::string_view Name()
    {
        size_t start = m_pos;
        // Also stops at a quote, so in `<!DOCTYPE html"x">` the name is "html" and the quote that
        // follows makes the scan fail further on.
        while (!AtEnd() && !IsBlank(m_text[m_pos]) && m_text[m_pos] != '>' && m_text[m_pos] != '[' &&
            m_text[m_pos] != '"' && m_text[m_pos] != '\'')
            ++m_pos;
        return m_text.substr(start, m_pos - start);
    }
    // A quoted string up to the next quote of the same kind, with no escapes: `'a"b'` gives a"b;
    // an unclosed literal gives false and leaves the position at the quote.
    bool Literal(std::string* content = nullptr)
    {
        char quote = Peek();
        if (quote != '"' && quote != '\'')
            return false;
        size_t close = m_text.find(quote, m_pos + 1);
        if (close == std::string_view::npos)
            return false;
        if (content != nullptr)
            content->assign(m_text.substr(m_pos + 1, close - m_pos - 1));
        m_pos = close + 1;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Blanks, processing instructions and comments before the declaration; false on anything
// the two syntaxes could read differently.
bool SkipMisc(Scanner& in)
{
    // Returns true with the position at the first thing that is none of these, after its leading
    // blanks.
    for (;;) {
        in.SkipBlanks();
        if (in.Take("<?")) {
            size_t close = in.Find(">");
            size_t pi = in.Find("?>");
            // The first ">" must be the one in "?>": `<?x a=">"?>` fails, because its first ">"
            // comes before its "?>".
            if (pi == std::string_view::npos || close != pi + 1)
                return false;
            in.SkipPast("?>");
        } else if (in.Take("<!--")) {
            size_t dashes = in.Find("--");
            // The first "--" after the opening must start the "-->": `<!-- a -- b -->` fails.
            if (dashes == std::string_view::npos || dashes != in.Find("-->"))
                return false;
            in.SkipPast("-->");
        } else {
            return true;
        }
    }
}

} // namespace

std::optional<SgmlDoctype> ScanSgmlDoctype(std::string_view text)
{
    Scanner in(text);
    // A UTF-8 byte order mark is skipped; start and end still count its three bytes.
    in.Take("\xEF\xBB\xBF");
    if (!SkipMisc(in))
        return std::nullopt;
    SgmlDoctype doctype;
    doctype.start = in.Offset();
    // The keyword matches in any case and needs a blank after it, so `<!DOCTYPE>` and
    // `<!DOCTYPEhtml>` give nothing.
    if (!in.Take("<!DOCTYPE", true) || !IsBlank(in.Peek()))
        return std::nullopt;
    in.SkipBlanks();
    doctype.name = in.Name();
    if (doctype.name.empty())
        return std::nullopt;
    in.SkipBlanks();
    // Neither keyword needs a blank after it; the public literal's text is checked but not kept.
    bool isPublic = in.Take("PUBLIC", true);
    if (isPublic || in.Take("SYSTEM", true)) {
        doctype.externalId = true;
        doctype.publicId = isPublic;
        in.SkipBlanks();
        // PUBLIC needs its public literal; the system literal may follow either keyword.
        if (isPublic && !in.Literal())
            return std::nullopt;
        in.SkipBlanks();
        if (in.Literal(&doctype.systemId))
            in.SkipBlanks();
    }
    // With an internal subset the scan returns at "[" without reading the subset, and end stays 0.
    if (in.Peek() == '[') {
        doctype.internalSubset = true;
        return doctype;
    }
    // Any other text before ">", such as a third literal or a stray word, makes the scan give
    // nothing.
    if (!in.Take(">"))
        return std::nullopt;
    doctype.end = in.Offset();
    return doctype;
}

bool NamesNoDocumentTypeDefinition(std::string_view text)
{
    constexpr size_t kLookedAt = 64 * 1024;
    constexpr std::string_view kLegacy = "about:legacy-compat";
    // Any PUBLIC identifier gives false; SYSTEM gives true only for exactly "about:legacy-compat";
    // no external identifier (internal subset or not) gives true.
    if (std::optional<SgmlDoctype> doctype = ScanSgmlDoctype(text))
        return !doctype->externalId || (!doctype->publicId && doctype->systemId == kLegacy);
    // A declaration after other text: its keywords, up to its ">".
    std::string_view head = text.substr(0, kLookedAt);
    // A plain case-insensitive substring search, quadratic at worst but bounded by the 64 KiB
    // head.
    auto findNoCase = [](std::string_view in, std::string_view what, size_t from = 0) {
        for (size_t at = from; at + what.size() <= in.size(); ++at) {
            size_t i = 0;
            while (i < what.size() && Upper(in[at + i]) == Upper(what[i]))
                ++i;
            if (i == what.size())
                return at;
        }
        return std::string_view::npos;
    };
    // No "<!DOCTYPE" in the head is taken as no declaration at all.
    size_t start = findNoCase(head, "<!DOCTYPE");
    if (start == std::string_view::npos)
        return true;
    // Without a ">" after it, find gives npos, and substr then takes the declaration up to the end
    // of the head.
    std::string_view declaration = head.substr(start, head.find('>', start) - start);
    // A keyword anywhere in the declaration counts, even inside a name or literal; PUBLIC is
    // tested first, so a declaration holding both gives false, and the legacy identifier is
    // matched case-sensitively.
    if (findNoCase(declaration, "PUBLIC") != std::string_view::npos)
        return false;
    if (findNoCase(declaration, "SYSTEM") != std::string_view::npos)
        return declaration.find(kLegacy) != std::string_view::npos;
    return true;
}
