// Printer settings: validation, the block codec and the process defaults.
#include "engines/print/PrinterSettings.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

constexpr char kModeMagic[4] = {'Q', 'P', 'D', 'M'};
constexpr char kNamesMagic[4] = {'Q', 'P', 'D', 'N'};
constexpr uint16_t kBlockVersion = 1;
constexpr int32_t kMinSide = 1000;    // 10 mm
constexpr int32_t kMaxSide = 200000;  // 2 m
// The smallest printable width and height left on the oriented page after its margins, in
// hundredths of a millimetre, so at least 10 mm each way.
constexpr int64_t kMinPrintable = 1000;

// Accepts a printer name, driver or port of at most kMaxPrinterTextBytes bytes of valid UTF-8. It
// walks the text code point by code point, so a multibyte character is judged whole rather than
// byte by byte. An empty text passes.
bool IsPrinterText(const std::string& text)
{
    if (text.size() > kMaxPrinterTextBytes || !IsValidUtf8(text))
        return false;
    for (size_t pos = 0; pos < text.size();) {
        Utf8Char c = DecodeUtf8Char(text, pos);
        // Rejects the C0 controls (below U+0020), DEL and the C1 controls (U+0080 to U+009F).
        if (c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint < 0xA0))
            return false;
        pos += c.length;
    }
    return true;
}

// Appends little-endian values to the caller's vector, which must outlive the writer.
class BlockWriter {
public:
    explicit BlockWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + size);
    }
    void U16(uint16_t value)
    {
        m_out.push_back(static_cast<uint8_t>(value));
        m_out.push_back(static_cast<uint8_t>(value >> 8));
    }
    void I32(int32_t value)
    {
        // Going through uint32_t gives a negative value its two's-complement bytes, lowest first:
        // 0x00001234 is written as 34 12 00 00.
        auto bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            m_out.push_back(static_cast<uint8_t>(bits >> shift));
    }
    void Text(const std::string& text)
    {
        // The size is a two-byte prefix. Callers keep texts within kMaxPrinterTextBytes, so the
        // length always fits.
        U16(static_cast<uint16_t>(text.size()));
        Bytes(text.data(), text.size());
    }

private:
    std::vector<uint8_t>& m_out;
};

// Reads little-endian values; any read past the end fails the whole block.
class BlockReader {
public:
    explicit BlockReader(const std::vector<uint8_t>& in) : m_in(in) {}
    bool ok() const { return m_ok; }
    bool AtEnd() const { return m_pos == m_in.size(); }
    // A wrong or missing tag marks the reader failed. Each later read then returns 0 or an empty
    // text through Need.
    bool Magic(const char (&magic)[4])
    {
        if (!Need(4) || std::memcmp(m_in.data() + m_pos, magic, 4) != 0)
            return m_ok = false;
        m_pos += 4;
        return true;
    }
    uint16_t U16()
    {
        if (!Need(2))
            return 0;
        // Byte m_pos is the low half: bytes 01 00 read as 1.
        uint16_t value = static_cast<uint16_t>(m_in[m_pos] | (m_in[m_pos + 1] << 8));
        m_pos += 2;
        return value;
    }
    int32_t I32()
    {
        if (!Need(4))
            return 0;
        uint32_t bits = 0;
        // Walks from the fourth byte down to the first, so the first byte ends lowest: 34 12 00 00
        // reads back as 0x1234.
        for (int i = 3; i >= 0; --i)
            bits = (bits << 8) | m_in[m_pos + i];
        m_pos += 4;
        return static_cast<int32_t>(bits);
    }
    std::string Text()
    {
        uint16_t size = U16();
        if (!Need(size))
            return {};
        std::string text(reinterpret_cast<const char*>(m_in.data() + m_pos), size);
        m_pos += size;
        return text;
    }

private:
    // The reader only moves forward within the vector, so m_pos never exceeds its size and the
    // subtraction cannot wrap. Once a read has failed, every later Need fails too.
    bool Need(size_t size)
    {
        if (m_ok && m_in.size() - m_pos >= size)
            return true;
        m_ok = false;
        return false;
    }

    const std::vector<uint8_t>& m_in;
    size_t m_pos = 0;
    bool m_ok = true;
};

// The defaults are guarded by a mutex because the header allows any thread to get or set them.
std::mutex g_defaultsMutex;
std::optional<PrinterSettings> g_defaults;

} // namespace

// The fields not set here keep the struct's defaults: portrait, colour, resolution 0, one copy, no
// duplex, and an empty name, driver and port.
PrinterSettings PdfPrinterSettings(int32_t paperWidth, int32_t paperHeight)
{
    PrinterSettings settings;
    settings.paperWidth = paperWidth;
    settings.paperHeight = paperHeight;
    settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = kPdfMargin;
    return settings;
}

bool IsPrintableSettings(const PrinterSettings& s)
{
    using O = PrinterSettings::Orientation;
    using C = PrinterSettings::ColourMode;
    using D = PrinterSettings::Duplex;
    if (s.orientation != O::Portrait && s.orientation != O::Landscape)
        return false;
    if (s.colour != C::Monochrome && s.colour != C::Colour)
        return false;
    if (s.duplex != D::None && s.duplex != D::LongEdge && s.duplex != D::ShortEdge)
        return false;
    // The paper sides are checked as the printer takes the sheet, before orientation: 10 mm to 2
    // m.
    auto sideOk = [](int32_t side) { return side >= kMinSide && side <= kMaxSide; };
    if (!sideOk(s.paperWidth) || !sideOk(s.paperHeight))
        return false;
    if (s.marginLeft < 0 || s.marginTop < 0 || s.marginRight < 0 || s.marginBottom < 0)
        return false;
    const bool landscape = s.orientation == O::Landscape;
    // Margins belong to the oriented page, so landscape swaps the sides. A4 landscape with
    // kPdfMargin leaves 29700 − 706 = 28994 by 21000 − 706 = 20294, both at least kMinPrintable.
    const int64_t pageWidth = landscape ? s.paperHeight : s.paperWidth;
    const int64_t pageHeight = landscape ? s.paperWidth : s.paperHeight;
    // The sides are int64_t, so subtracting two large int32_t margins cannot overflow.
    if (pageWidth - s.marginLeft - s.marginRight < kMinPrintable ||
        pageHeight - s.marginTop - s.marginBottom < kMinPrintable)
        return false;
    if (s.resolution != 0 && (s.resolution < 72 || s.resolution > 4800))
        return false;
    if (s.copies < 1 || s.copies > 999)
        return false;
    // An empty name, driver or port passes. The PDF output therefore always clears this check.
    return IsPrinterText(s.printerName) && IsPrinterText(s.driver) && IsPrinterText(s.port);
}

// The block is 4 tag + 2 version + 2 orientation + 4 + 4 paper + 16 margins + 4 resolution + 2
// colour + 2 copies + 2 duplex = 42 bytes, which is kDeviceModeSize. DecodePrinterBlocks reads the
// fields back in the same order.
std::vector<uint8_t> EncodeDeviceMode(const PrinterSettings& s)
{
    std::vector<uint8_t> block;
    block.reserve(kDeviceModeSize);
    BlockWriter out(block);
    out.Bytes(kModeMagic, 4);
    out.U16(kBlockVersion);
    out.U16(static_cast<uint16_t>(s.orientation));
    out.I32(s.paperWidth);
    out.I32(s.paperHeight);
    for (int32_t margin : {s.marginLeft, s.marginTop, s.marginRight, s.marginBottom})
        out.I32(margin);
    out.I32(s.resolution);
    out.U16(static_cast<uint16_t>(s.colour));
    out.U16(s.copies);
    out.U16(static_cast<uint16_t>(s.duplex));
    return block;
}

// Unlike the mode block, this block has no fixed size: a tag, a version, then three
// length-prefixed texts.
std::vector<uint8_t> EncodeDeviceNames(const PrinterSettings& s)
{
    std::vector<uint8_t> block;
    BlockWriter out(block);
    out.Bytes(kNamesMagic, 4);
    out.U16(kBlockVersion);
    for (const std::string* text : {&s.printerName, &s.driver, &s.port})
        out.Text(text->substr(0, std::min(text->size(), kMaxPrinterTextBytes)));
    return block;
}

std::optional<PrinterSettings> DecodePrinterBlocks(const std::vector<uint8_t>& mode, const std::vector<uint8_t>& names)
{
    // Any mode block that is not exactly 42 bytes is refused before reading.
    if (mode.size() != kDeviceModeSize)
        return std::nullopt;
    PrinterSettings s;
    BlockReader m(mode);
    // The result of Magic is not needed here: a wrong tag fails the reader, the version read below
    // then returns 0, and the block is refused.
    m.Magic(kModeMagic);
    if (m.U16() != kBlockVersion)
        return std::nullopt;
    // Enumerated values are cast unchecked. IsPrintableSettings below rejects any number that is
    // not a known value.
    s.orientation = static_cast<PrinterSettings::Orientation>(m.U16());
    s.paperWidth = m.I32();
    s.paperHeight = m.I32();
    for (int32_t* margin : {&s.marginLeft, &s.marginTop, &s.marginRight, &s.marginBottom})
        *margin = m.I32();
    s.resolution = m.I32();
    s.colour = static_cast<PrinterSettings::ColourMode>(m.U16());
    s.copies = m.U16();
    s.duplex = static_cast<PrinterSettings::Duplex>(m.U16());
    // ok() catches a short read. AtEnd() refuses trailing bytes.
    if (!m.ok() || !m.AtEnd())
        return std::nullopt;

    BlockReader n(names);
    n.Magic(kNamesMagic);
    if (n.U16() != kBlockVersion)
        return std::nullopt;
    for (std::string* text : {&s.printerName, &s.driver, &s.port})
        *text = n.Text();
    // The decoded settings must also be printable, so a well-formed block with, say, 0 copies or a
    // 5 mm sheet gives none.
    if (!n.ok() || !n.AtEnd() || !IsPrintableSettings(s))
        return std::nullopt;
    return s;
}

void SetDefaultPrinterSettings(std::optional<PrinterSettings> settings)
{
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults = std::move(settings);
}

std::optional<PrinterSettings> GetDefaultPrinterSettings()
{
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults;
}

PrinterSettings ResolvePrinterSettings(const PrinterSettings& settings, const std::vector<std::string>& listedPrinters,
                                       const std::optional<PrinterSettings>& defaults)
{
    // An empty name (the PDF output) or a listed printer is kept unchanged.
    if (settings.printerName.empty() ||
        std::find(listedPrinters.begin(), listedPrinters.end(), settings.printerName) != listedPrinters.end())
        return settings;
    // Only the printer's identity is replaced; the paper, orientation, margins, colour, copies and
    // duplex carry over. Defaults whose name is empty, or no defaults at all, give the PDF output.
    PrinterSettings resolved = settings;
    resolved.printerName = defaults ? defaults->printerName : std::string();
    resolved.driver = defaults ? defaults->driver : std::string();
    resolved.port = defaults ? defaults->port : std::string();
    // With 0, ConfigurePrinter leaves the new printer at its own resolution instead of applying a
    // number chosen for another device.
    resolved.resolution = 0;
    return resolved;
}

std::string PlainPrintLine(std::string_view text)
{
    std::string line = OsToUtf8(text);
    for (char& c : line) {
        // The cast to unsigned char keeps bytes of 0x80 and above from counting as controls where
        // char is signed. Multibyte UTF-8 sequences therefore pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return line;
}
