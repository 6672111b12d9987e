// Swf2HtmlConverter: turns a Flash movie into an HTML 4.01 Transitional page that holds what a
// reader or a crawler can use: the movie's static and editable texts, and an anchor for every
// address-like string of its action code.
//
// The base class knows neither files nor pages: it reads the movie through ReadBytes, writes the
// page through PutChar and PutText and reports through ReportError, which its subclasses provide
// (Swf2HtmlConverterStdio.h: files and the standard streams). A converter is made for one movie.
//
// Outside input is held to caps: a movie's declared length above kMaxMovieSize fails at once, its
// data grows only as bytes really arrive, and a page that would pass kMaxOutputSize fails. A
// movie cut anywhere fails; what was written of the page stays written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checking/swf/SwfReader.h"

// The movie's bytes. The buffer grows through realloc, so a large movie's pages are moved rather
// than copied, and new bytes are not cleared: the movie's own bytes are written over them at once.
class CSwfMovieBytes {
public:
    CSwfMovieBytes() = default;
    ~CSwfMovieBytes() { std::free(m_bytes); }
    CSwfMovieBytes(const CSwfMovieBytes&) = delete;
    CSwfMovieBytes& operator=(const CSwfMovieBytes&) = delete;

    uint8_t* data() { return m_bytes; }
    size_t size() const { return m_size; }
    // New bytes are left as they are. Throws std::bad_alloc.
    void resize(size_t size)
    {
        if (size > m_capacity) {
            void* grown = std::realloc(m_bytes, size);
            if (grown == nullptr)
                throw std::bad_alloc();
            m_bytes = static_cast<uint8_t*>(grown);
            m_capacity = size;
        }
        m_size = size;
    }
    void Release()
    {
        std::free(m_bytes);
        m_bytes = nullptr;
        m_size = m_capacity = 0;
    }

private:
    uint8_t* m_bytes = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class Swf2HtmlConverter {
public:
    static constexpr uint64_t kMaxMovieSize = uint64_t{256} << 20;
    static constexpr uint64_t kMaxOutputSize = uint64_t{64} << 20;
    // A sprite deeper than this is skipped with everything in it.
    static constexpr unsigned kMaxSpriteDepth = 32;
    // The message of a movie cut short (or shorter than it says).
    static constexpr char kCutMessage[] = "error: unexpected end of file\n";

    Swf2HtmlConverter() = default;
    virtual ~Swf2HtmlConverter() = default;
    Swf2HtmlConverter(const Swf2HtmlConverter&) = delete;
    Swf2HtmlConverter& operator=(const Swf2HtmlConverter&) = delete;

    // Reads the movie and writes its page. False when the movie cannot be read, is damaged or cut,
    // or its page grows too large; the reason has gone to ReportError.
    bool Convert();

    // Items separated by "|"; empty items are ignored. Both lists are empty when a converter is made.
    // Schemes: strings that begin with one of them (without case) pass the address test as "http"
    // does. Extensions: endings (without case) that make a string a link, beside the built-in ones.
    void SetExtraLinkSchemes(std::string_view schemes);
    void SetExtraLinkExtensions(std::string_view extensions);

    // Whether an action string becomes an anchor.
    bool IsLinkCandidate(std::string_view text) const;

protected:
    virtual void PutChar(char c) = 0;
    virtual void PutText(std::string_view text) = 0;
    // Up to count bytes of the movie into buffer; 0 at its end.
    virtual size_t ReadBytes(uint8_t* buffer, size_t count) = 0;
    // One message of the converter, such as "error: file size is too short\n".
    virtual void ReportError(const char* message) = 0;
    // Every string found in the movie's actions: an anchor for a link candidate.
    virtual void Link(std::string_view text);

    // Page output for subclasses: counted against kMaxOutputSize.
    void Write(std::string_view text);
    // Per byte: CR as "<br>", '"', '&', '<' and '>' as entities, every other byte as it is.
    void WriteEscaped(std::string_view text);

    // Both on when a converter is made.
    bool m_linksEnabled = true;
    bool m_textEnabled = true;

private:
    struct Font {
        bool wideCodes = false;
        uint32_t glyphCount = 0;
        bool hasCodes = false;
        std::vector<uint16_t> codes; // one per glyph when hasCodes
    };

    bool LoadMovie();
    bool LoadCompressed(uint64_t bodySize);
    size_t ReadFully(uint8_t* buffer, size_t count);

    void WriteHead();
    void WalkTags(unsigned depth, uint64_t end);
    void HandleTag(uint16_t code, uint64_t tagEnd, unsigned depth);
    void ReadActions();
    void ReadActionRecord(uint8_t code, uint64_t recordEnd);
    uint32_t ReadEventFlags();
    void ReadButton();
    void ReadButton2(uint64_t tagEnd);
    void ReadPlaceObject2();
    void ReadFont();
    void ReadFont2();
    void ReadFontInfo(bool withLanguage);
    std::vector<uint16_t> ReadCodeTable(uint32_t count, bool wide);
    void SkipShape();
    void WriteStaticText(bool withAlpha);
    void WriteGlyph(const Font* font, uint64_t index);
    void WriteEditText();
    void WriteEscapedByte(uint8_t byte);

    // The movie: header and body, as many bytes as really arrived.
    CSwfMovieBytes m_data;
    uint8_t m_version = 0;
    CSwfReader m_reader;
    std::unordered_map<uint16_t, Font> m_fonts;
    uint64_t m_outputSize = 0;
    std::string m_glyphText; // one glyph's UTF-8 form, kept to spare an allocation per glyph
    std::vector<std::string> m_extraSchemes;
    std::vector<std::string> m_extraExtensions;
};
