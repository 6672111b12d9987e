// The XML and HTML escapers, each a byte table: one pass counts the output, a second writes it.
#include "foundation/Escape.h"

#include <array>
#include <atomic>
#include <initializer_list>

#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

std::atomic<UrlCanonicalizer> g_canonicalizer{nullptr};

// What an escaper does with a byte: keep it, write its replacement text (empty: drop it), or
// keep the UTF-8 sequence it starts when that is valid and write U+FFFD when not.
enum class ByteAction : uint8_t { Keep, Replace, CheckUtf8 };

struct EscapeTable {
    std::array<ByteAction, 256> action{};
    std::array<std::string_view, 256> replacement{};
    bool noncharactersInvalid = false; // U+FFFE and U+FFFF are no XML characters
};

// "%XX" for every byte, upper-case digits.
const std::array<std::array<char, 3>, 256>& PercentTexts()
{
    static const auto texts = [] {
        constexpr char kHexDigits[] = "0123456789ABCDEF";
        std::array<std::array<char, 3>, 256> t{};
        for (size_t b = 0; b < 256; ++b)
            t[b] = {'%', kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
        return t;
    }();
    return texts;
}

std::string_view PercentText(size_t byte)
{
    return {PercentTexts()[byte].data(), 3};
}

struct Replacement {
    char byte;
    std::string_view text;
};

// A table from a rule for every byte and the replacements of the bytes named; every other byte
// the rule replaces becomes %XX, or (without percent) is dropped.
EscapeTable MakeTable(ByteAction (*rule)(size_t byte), bool percent, std::initializer_list<Replacement> named,
                      bool noncharactersInvalid = false)
{
    EscapeTable t;
    for (size_t b = 0; b < 256; ++b) {
        t.action[b] = rule(b);
        t.replacement[b] = percent ? PercentText(b) : std::string_view();
    }
    for (const Replacement& r : named) {
        t.action[static_cast<unsigned char>(r.byte)] = ByteAction::Replace;
        t.replacement[static_cast<unsigned char>(r.byte)] = r.text;
    }
    t.noncharactersInvalid = noncharactersInvalid;
    return t;
}

const EscapeTable& XmlTable()
{
    static const EscapeTable table = MakeTable(
        [](size_t b) { return b >= 0x80  ? ByteAction::CheckUtf8
                              : b < 0x20 ? ByteAction::Replace
                                         : ByteAction::Keep; },
        false,
        {{'\t', "&#9;"},
         {'\n', "&#10;"},
         {'\r', "&#13;"},
         {'"', "&#34;"},
         {'&', "&#38;"},
         {'\'', "&#39;"},
         {'<', "&#60;"},
         {'>', "&#62;"}},
        true);
    return table;
}

const EscapeTable& XmlTextTable()
{
    static const EscapeTable table = MakeTable(
        [](size_t b) {
            return b >= 0x80                                         ? ByteAction::CheckUtf8
                   : b < 0x20 && b != '\t' && b != '\n' && b != '\r' ? ByteAction::Replace
                                                                     : ByteAction::Keep;
        },
        false, {}, true);
    return table;
}

const EscapeTable& XmlUrlTable()
{
    static const EscapeTable table =
        MakeTable([](size_t b) { return b >= 0x21 && b <= 0x7E ? ByteAction::Keep : ByteAction::Replace; }, true,
                  {{'"', "&quot;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}});
    return table;
}

const EscapeTable& HtmlUrlTable()
{
    static const EscapeTable table = MakeTable(
        [](size_t b) {
            return b >= 0x80 ? ByteAction::CheckUtf8 : b < 0x20 || b == 0x7F ? ByteAction::Replace : ByteAction::Keep;
        },
        true, {{'&', "&amp;"}, {'\'', "&#39;"}, {'"', "&quot;"}, {'<', "&lt;"}, {'>', "&gt;"}});
    return table;
}

const EscapeTable& FileNameUrlTable()
{
    static const EscapeTable table = MakeTable(
        [](size_t b) {
            const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                    b == '-' || b == '.' || b == '_' || b == '~';
            return unreserved ? ByteAction::Keep : ByteAction::Replace;
        },
        true, {});
    return table;
}

struct SizeCounter {
    size_t size = 0;
    void Append(std::string_view text) { size += text.size(); }
};

struct StringAppender {
    std::string& out;
    void Append(std::string_view text) { out.append(text); }
};

// One pass over the text: runs of kept bytes go to the sink whole.
template <typename Sink> void EscapeInto(const EscapeTable& table, std::string_view text, Sink& sink)
{
    size_t run = 0; // start of the kept bytes not yet passed on
    size_t pos = 0;
    while (pos < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[pos]);
        ByteAction action = table.action[byte];
        if (action == ByteAction::Keep) {
            ++pos;
            continue;
        }
        if (action == ByteAction::CheckUtf8) {
            Utf8Char c = DecodeUtf8Char(text, pos);
            bool keep = c.valid && !(table.noncharactersInvalid && (c.codePoint == 0xFFFE || c.codePoint == 0xFFFF));
            if (keep) {
                pos += c.length;
                continue;
            }
            sink.Append(text.substr(run, pos - run));
            sink.Append(kUtf8Replacement);
            pos += c.length;
        } else {
            sink.Append(text.substr(run, pos - run));
            sink.Append(table.replacement[byte]);
            ++pos;
        }
        run = pos;
    }
    sink.Append(text.substr(run));
}

// Counts first, so the result is allocated once at its exact size: no regrowth copies, and no
// spare capacity kept by callers that store the text.
std::string Escape(const EscapeTable& table, std::string_view text)
{
    SizeCounter counter;
    EscapeInto(table, text, counter);
    std::string out;
    out.reserve(counter.size);
    StringAppender appender{out};
    EscapeInto(table, text, appender);
    return out;
}

} // namespace

std::string XmlEscape(const char* text)
{
    return text != nullptr ? XmlEscape(std::string_view(text)) : std::string();
}

std::string XmlEscape(std::string_view text)
{
    return Escape(XmlTable(), text);
}

std::string XmlSafeText(std::string_view text)
{
    return Escape(XmlTextTable(), text);
}

std::string XmlEscapeUrl(std::string_view address)
{
    return Escape(XmlUrlTable(), address);
}

void SetUrlCanonicalizer(UrlCanonicalizer canonicalizer)
{
    g_canonicalizer.store(canonicalizer);
}

std::string CanonicalizeUrlText(std::string_view address, int protocolKind)
{
    std::string text = Utf8ToOs(address);
    if (UrlCanonicalizer canonicalizer = g_canonicalizer.load()) {
        uint32_t flags = protocolKind == 2 ? kCanonicalizeDecodeNoEncode : 0;
        // Decoding may turn %XX into bytes that are no UTF-8.
        if (std::optional<std::string> canonical = canonicalizer(text, flags))
            text = OsToUtf8(*canonical);
    }
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

std::string EscapeFileNameForUrl(std::string_view name)
{
    return Escape(FileNameUrlTable(), name);
}

std::string EscapeUrlForHtml(std::string_view address)
{
    return Escape(HtmlUrlTable(), address);
}

std::string CanonicalizeUrlForHtml(std::string_view address, int protocolKind)
{
    return EscapeUrlForHtml(CanonicalizeUrlText(address, protocolKind));
}
