// The printer settings a map's page setup keeps, in plain C++: the printer (an empty name is
// the PDF output), the sheet, the margins, the resolution, colour, copies and duplex; the two
// byte blocks the document stores them in; the process-wide defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PrinterSettings {
    enum class Orientation : uint16_t { Portrait = 1, Landscape = 2 };
    enum class ColourMode : uint16_t { Monochrome = 1, Colour = 2 };
    enum class Duplex : uint16_t { None = 1, LongEdge = 2, ShortEdge = 3 };

    std::string printerName; // empty: the PDF output
    std::string driver;
    std::string port;
    // The sheet as the printer takes it, in hundredths of a millimetre.
    int32_t paperWidth = 21000;
    int32_t paperHeight = 29700;
    Orientation orientation = Orientation::Portrait;
    // Of the page as oriented, in hundredths of a millimetre.
    int32_t marginLeft = 0;
    int32_t marginTop = 0;
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
    int32_t resolution = 0; // dots per inch; 0 is the device's own
    ColourMode colour = ColourMode::Colour;
    uint16_t copies = 1;
    Duplex duplex = Duplex::None;

    bool operator==(const PrinterSettings&) const = default;
};

// A4 in hundredths of a millimetre.
inline constexpr int32_t kA4Width = 21000;
inline constexpr int32_t kA4Height = 29700;
// The PDF output's margins: 10 points each side, in hundredths of a millimetre.
inline constexpr int32_t kPdfMargin = 353;

// The PDF output (empty name, driver and port) on the paper given, portrait, with its margins,
// colour, its own resolution, one copy, no duplex.
PrinterSettings PdfPrinterSettings(int32_t paperWidth, int32_t paperHeight);

// Size of the device-mode block.
inline constexpr size_t kDeviceModeSize = 42;
// Most bytes of the printer name, driver or port.
inline constexpr size_t kMaxPrinterTextBytes = 1024;

// True when the settings can be given to a printer: known enumerated values, sides of 10 mm to
// 2 m, margins not negative leaving at least 10 mm each way on the oriented page, resolution 0 or
// 72 to 4,800, 1 to 999 copies, texts of at most 1,024 bytes of UTF-8 without control characters.
bool IsPrintableSettings(const PrinterSettings& settings);

// The two blocks, little-endian whatever the document's byte order. Only for printable settings.
std::vector<uint8_t> EncodeDeviceMode(const PrinterSettings& settings);
std::vector<uint8_t> EncodeDeviceNames(const PrinterSettings& settings);

// The settings of two blocks in our layout, exactly sized and printable; none for anything else.
std::optional<PrinterSettings> DecodePrinterBlocks(const std::vector<uint8_t>& mode, const std::vector<uint8_t>& names);

// The process-wide defaults new page setups copy. Any thread.
void SetDefaultPrinterSettings(std::optional<PrinterSettings> settings);
std::optional<PrinterSettings> GetDefaultPrinterSettings();

// Settings for printing now: a printer not among `listedPrinters` (the PDF output always is)
// gives way to the defaults' printer (or the PDF output without defaults), keeping the paper,
// orientation and margins; the resolution then becomes the device's own.
PrinterSettings ResolvePrinterSettings(const PrinterSettings& settings, const std::vector<std::string>& listedPrinters,
                                       const std::optional<PrinterSettings>& defaults);

// A text from outside (a document's title or path) as one line of plain text for the page or a
// job's name: invalid UTF-8 repaired, each control character (below U+0020, and DEL) one blank.
std::string PlainPrintLine(std::string_view text);
