// The style-sheet corpus of the CSS benchmark: about 16 MB in a dozen sheets of 4 KB to 4 MB,
// written from a fixed seed. Half pretty-printed (some with CR LF), half minified; rule sets of 1-4
// selectors of every kind with 2-12 declarations of some 60 common properties (colours in all
// three forms, lengths, quoted font stacks, url() with a few long data: addresses, shorthands,
// vendor prefixes, 2% !important); comments in about a tenth of the places; @import, @media,
// @font-face and @keyframes; one malformed declaration in 500; one sheet in windows-1252.
// Also the hostile sheets of the engine's bad-input list, at full size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace css_corpus {

// One file of the corpus: the file name and its raw bytes, which may hold NUL bytes or
// windows-1252 text.
struct Sheet {
    std::string name;
    std::string bytes;
};

// Every choice comes from one seeded mt19937, drawn in a fixed order, so the same seed and flags
// always give the same bytes.
class SheetWriter {
public:
    // m_eol is used only when pretty is set; a minified writer ends no line.
    SheetWriter(uint32_t seed, bool pretty, bool crlf, bool latin1)
        : m_random(seed), m_pretty(pretty), m_eol(crlf ? "\r\n" : "\n"), m_latin1(latin1)
    {
    }

    // target is a floor: the loop stops after the first block that reaches it. For target 4096, a
    // sheet at 4000 bytes still gets one more block, and that block can be a rule set holding a
    // data URL of up to about 32 KB.
    std::string Make(size_t target)
    {
        if (Pick(2) == 0)
            Line("@charset \"" + std::string(m_latin1 ? "windows-1252" : "utf-8") + "\";");
        for (int i = 0, n = static_cast<int>(Pick(3)); i < n; ++i)
            Line("@import url(\"/css/" + Word() + ".css\")" + (Pick(2) ? " screen" : "") + ";");
        while (m_out.size() < target) {
            // 6 in 100 blocks are @media, 2 are @font-face, 2 are @keyframes pairs and the other
            // 90 are plain rule sets.
            uint32_t kind = Pick(100);
            if (kind < 6)
                Media();
            else if (kind < 8)
                FontFace();
            else if (kind < 10)
                Keyframes();
            else
                RuleSet("");
            // After about one block in ten comes a comment.
            if (Pick(10) == 0)
                Comment();
        }
        // The buffer is moved out, so each writer makes one sheet.
        return std::move(m_out);
    }

private:
    // Each call takes exactly one draw, so adding or reordering calls changes every sheet after
    // that point; n must not be 0.
    uint32_t Pick(uint32_t n) { return m_random() % n; }
    // In a minified sheet nothing separates the lines, so the whole sheet is one line.
    void Line(const std::string& text)
    {
        m_out += text;
        m_out += m_pretty ? m_eol : "";
    }
    std::string Word()
    {
        static const char* const kWords[] = {"nav", "menu", "header", "footer", "content", "main", "item",
                                             "button", "logo", "search", "sidebar", "widget", "title", "link",
                                             "active", "list", "card", "banner", "form", "field"};
        // About one word in 30 gets a suffix with an accented letter, written in the sheet's own
        // encoding: one byte for windows-1252, two bytes for UTF-8.
        std::string word = kWords[Pick(20)];
        if (Pick(30) == 0)
            word += m_latin1 ? "-caf\xE9" : "-caf\xC3\xA9";
        return word;
    }
    std::string Number(int limit) { return std::to_string(Pick(static_cast<uint32_t>(limit))); }
    // One length in eight is a bare 0. Otherwise the integer part is 0 to 39, a quarter of them
    // get a decimal digit, one in 20 is negative, and px takes 3 of the 8 unit slots, as in
    // "-12.3em".
    std::string Length()
    {
        static const char* const kUnits[] = {"px", "px", "px", "em", "rem", "%", "pt", "vh"};
        if (Pick(8) == 0)
            return "0";
        std::string number = Number(40);
        if (Pick(4) == 0)
            number += "." + Number(10);
        return (Pick(20) == 0 ? "-" : "") + number + kUnits[Pick(8)];
    }
    // The four forms are equally likely: three-digit hex, six-digit hex, rgb() with three
    // components from 0 to 255, or a keyword.
    std::string Colour()
    {
        static const char* const kNames[] = {"red", "white", "black", "navy", "gray", "silver", "teal", "orange",
                                             "transparent", "inherit"};
        static const char* const kHex = "0123456789abcdef";
        switch (Pick(4)) {
        case 0: {
            std::string hex = "#";
            for (int i = 0; i < 3; ++i)
                hex += kHex[Pick(16)];
            return hex;
        }
        case 1: {
            std::string hex = "#";
            for (int i = 0; i < 6; ++i)
                hex += kHex[Pick(16)];
            return hex;
        }
        case 2:
            return "rgb(" + Number(256) + ", " + Number(256) + ", " + Number(256) + ")";
        default:
            return kNames[Pick(10)];
        }
    }
    std::string Url()
    {
        // One URL in 300 is an unquoted data: address of 2,000 to 31,999 base64 characters; the
        // rest are short paths, half of them quoted.
        if (Pick(300) == 0) {
            std::string data = "data:image/png;base64,";
            static const char* const kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (uint32_t i = 0, n = 2000 + Pick(30000); i < n; ++i)
                data += kBase64[Pick(64)];
            return "url(" + data + ")";
        }
        std::string path = "/img/" + Word() + "-" + Number(100) + (Pick(2) ? ".png" : ".gif");
        return Pick(2) ? "url(" + path + ")" : "url(\"" + path + "\")";
    }
    std::string Selector()
    {
        std::string out;
        // One to three compound parts. The descendant space fills 2 of the 5 combinator slots, and
        // class selectors take 3 of the 8 cases (6, 7 and default).
        for (int part = 0, n = 1 + static_cast<int>(Pick(3)); part < n; ++part) {
            if (part > 0) {
                static const char* const kCombinators[] = {" ", " ", " > ", " + ", " ~ "};
                out += kCombinators[Pick(5)];
            }
            switch (Pick(8)) {
            case 0:
                out += "#" + Word();
                break;
            case 1:
                out += "a:hover";
                break;
            case 2:
                out += "input[type=\"" + Word() + "\"]";
                break;
            case 3:
                out += "li:nth-child(2n+1)";
                break;
            case 4:
                out += "*";
                break;
            case 5:
                out += "p::before";
                break;
            default:
                out += (Pick(2) ? "div." : ".") + Word() + (Pick(4) == 0 ? "." + Word() : "");
                break;
            }
        }
        return out;
    }
    std::string Value(const std::string& property)
    {
        // The order of the tests decides the value. "color" is tested first, so background-color,
        // border-color, border-left-color and outline-color all get colours rather than the border
        // or background forms.
        if (property.find("color") != std::string::npos)
            return Colour();
        if (property == "background")
            return Colour() + " " + Url() + " no-repeat " + Length() + " " + Length();
        if (property == "background-image" || property == "list-style-image")
            return Url();
        if (property == "font-family")
            return "\"Helvetica Neue\", Arial, \"Liberation Sans\", sans-serif";
        if (property == "font")
            return "bold " + Length() + "/" + Number(3) + ".5 Georgia, \"Times New Roman\", serif";
        if (property == "margin" || property == "padding")
            return Length() + " " + (Pick(3) ? "auto" : Length()) + (Pick(2) ? " " + Length() + " " + Length() : "");
        if (property.find("border") != std::string::npos)
            return Length() + " solid " + Colour();
        if (property == "display")
            return Pick(2) ? "block" : "inline-block";
        if (property.find("transition") != std::string::npos)
            return "all ." + Number(9) + "s ease-in-out";
        if (property.find("transform") != std::string::npos)
            return "rotate(" + Number(360) + "deg) translate(" + Length() + ", " + Length() + ")";
        if (property == "box-shadow" || property.find("box-shadow") != std::string::npos)
            return "0 " + Length() + " " + Length() + " rgba(0, 0, 0, .2)";
        if (property == "filter")
            return "progid:DXImageTransform.Microsoft.Alpha(Opacity=80)";
        // Because of the short-circuit, the draw is taken only for width, so other properties do
        // not use up a number here.
        if (property == "width" && Pick(4) == 0)
            return "calc(100% - " + Length() + ")";
        return Length();
    }
    void Declarations(const std::string& indent)
    {
        static const char* const kProperties[] = {
            "color", "background-color", "background", "background-image", "border", "border-top", "border-bottom",
            "border-color", "margin", "padding", "width", "height", "max-width", "min-height", "font-family", "font",
            "font-size", "line-height", "display", "top", "left", "right", "bottom", "z-index", "opacity",
            "-webkit-transition", "-moz-transition", "transition", "-webkit-transform", "transform", "box-shadow",
            "-webkit-box-shadow", "text-indent", "letter-spacing", "filter", "list-style-image", "border-radius",
            "-moz-border-radius", "outline-color", "margin-top", "margin-bottom", "padding-left", "padding-right",
            "word-spacing", "text-shadow", "column-gap", "flex-basis", "grid-gap", "border-left-color",
            "border-right", "min-width", "max-height", "vertical-align", "background-position", "font-weight",
            "text-decoration", "cursor", "overflow", "position", "float"};
        // 2 to 12 declarations. Pick(60) must match the 60 entries of kProperties: a shorter count
        // leaves properties unused, a longer one reads past the array.
        for (int i = 0, n = 2 + static_cast<int>(Pick(11)); i < n; ++i) {
            std::string property = kProperties[Pick(60)];
            std::string declaration = property + (m_pretty ? ": " : ":") + Value(property);
            // About 2% of declarations are !important.
            if (Pick(50) == 0)
                declaration += " !important";
            // One declaration in 500 is replaced by a form without a colon; it draws a fresh
            // value, and any !important is lost.
            if (Pick(500) == 0)
                declaration = property + " " + Value(property); // malformed: no colon
            Line(indent + declaration + ";");
        }
    }
    void RuleSet(const std::string& indent)
    {
        std::string selectors;
        // One to four selectors separated by commas, with a space after the comma only in pretty
        // sheets.
        for (int i = 0, n = 1 + static_cast<int>(Pick(4)); i < n; ++i)
            selectors += (i ? (m_pretty ? ", " : ",") : "") + Selector();
        Line(indent + selectors + (m_pretty ? " {" : "{"));
        Declarations(indent + (m_pretty ? "  " : ""));
        Line(indent + "}");
    }
    void Media()
    {
        // Half the blocks test a screen width below 1200px, the rest name two media types; each
        // holds 1 to 5 rule sets, indented two spaces when pretty.
        Line(Pick(2) ? "@media screen and (max-width: " + Number(1200) + "px) {" : "@media print, handheld {");
        for (int i = 0, n = 1 + static_cast<int>(Pick(5)); i < n; ++i)
            RuleSet(m_pretty ? "  " : "");
        Line("}");
    }
    void FontFace()
    {
        Line("@font-face {");
        Line("  font-family: \"" + Word() + "\";");
        Line("  src: url(/fonts/" + Word() + ".woff2) format(\"woff2\"), url(/fonts/" + Word() + ".woff) format(\"woff\");");
        Line("}");
    }
    void Keyframes()
    {
        // Each keyframes rule is written on one line even in a pretty sheet.
        Line("@-webkit-keyframes " + Word() + " { from { opacity: 0 } to { opacity: 1 } }");
        Line("@keyframes " + Word() + " { 0% { top: 0 } 50% { top: " + Length() + " } 100% { top: 0 } }");
    }
    void Comment() { Line("/* " + Word() + " " + Word() + " -- " + Word() + " */"); }

    std::mt19937 m_random;
    bool m_pretty;
    std::string m_eol;
    bool m_latin1;
    std::string m_out;
};

// The corpus sheets, about 16 MB in all.
inline std::vector<Sheet> MakeCorpus()
{
    // Twelve sizes from 4 KiB to 4 MiB that add up to 15,602 KiB, a little over 15 MiB. Make can
    // exceed each size by up to one block.
    const size_t sizes[] = {4 << 10,   12 << 10,  40 << 10,  100 << 10,  250 << 10,  500 << 10,
                            900 << 10, 1500 << 10, 2200 << 10, 2800 << 10, 3200 << 10, 4096 << 10};
    // A single fixed seed gives each writer its own seed, so the corpus is the same on every run.
    std::mt19937 random(20261215);
    std::vector<Sheet> sheets;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // Even indices are pretty. Indices 0, 4 and 8 also use CR LF. Index 5 is minified and
        // written in windows-1252.
        bool pretty = i % 2 == 0;
        SheetWriter writer(static_cast<uint32_t>(random()), pretty, pretty && i % 4 == 0, i == 5);
        sheets.push_back({"sheet" + std::to_string(i) + ".css", writer.Make(sizes[i])});
    }
    return sheets;
}

// Writes the corpus into folder (made when missing); returns it.
inline std::vector<Sheet> WriteCorpus(const std::filesystem::path& folder)
{
    std::vector<Sheet> sheets = MakeCorpus();
    // An existing folder is no error, and each file is rewritten from scratch. Binary mode keeps
    // CR LF bytes exactly as they were made.
    std::filesystem::create_directories(folder);
    for (const Sheet& sheet : sheets)
        std::ofstream(folder / sheet.name, std::ios::binary) << sheet.bytes;
    return sheets;
}

// The size is reserved exactly once; a count of 0 gives an empty string.
inline std::string Repeat(std::string_view text, size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// The hostile sheets of the bad-input list, at full size.
inline std::vector<Sheet> HostileSheets()
{
    // Fifteen entries, indexed 0 to 14 by their order. The NUL sheet builds its unit with the
    // nine-byte std::string constructor, since a plain literal would stop at the first NUL. Sizes
    // follow from the counts: 9 bytes × 2^20 is 9 MiB, errors_1mb is 4 bytes × 2^18 = 1 MiB, and
    // line_16mb repeats its 12 bytes (16 MiB)/12 = 1,398,101 times with no line break.
    return {
        {"nul_bytes", Repeat(std::string("p{a:b\0c}\0", 9), 1 << 20)},
        {"invalid_utf8", Repeat("p{a:\xFF\xC3\xE9\x80} ", 1 << 20)},
        {"lone_backslash", Repeat("p{a:b}", 1 << 20) + "\\"},
        {"unterminated_string", "p{a:\"" + std::string(10 << 20, 'x')},
        {"unterminated_comment", "p{a:b}/*" + std::string(10 << 20, 'x')},
        {"unterminated_url", "p{a:url(" + std::string(10 << 20, 'x')},
        {"braces", std::string(1 << 20, '{')},
        {"parentheses", "p{a:" + std::string(1 << 20, '(')},
        {"stray_closing_braces", std::string(1 << 20, '}')},
        {"selectors_100000", Repeat("a.b,", 100000) + "c{d:e}"},
        {"terms_100000", "p{a:" + Repeat("x,1px ", 100000) + "}"},
        {"data_url_5mb", "p{b:url(data:image/png;base64," + std::string(5 << 20, 'A') + ")}"},
        {"line_16mb", Repeat("p{color:red}", (16 << 20) / 12)},
        {"cr_line_ends", Repeat("p{a:b}\r", 1 << 20)},
        {"errors_1mb", Repeat("a{x}", 1 << 18)},
    };
}

} // namespace css_corpus
