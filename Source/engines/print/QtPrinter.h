// The printing layer over Qt Print Support: the machine's default printer settings, and the
// bridge between PrinterSettings and a QPrinter that the print dialogs and preview work on.
// User-interface thread only, after the application object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engines/print/PrinterSettings.h"

class QPrinter;

// A sheet in hundredths of a millimetre.
struct PaperSize {
    int32_t width = 0;
    int32_t height = 0;
};

// What a printer says of itself.
struct PrinterFacts {
    std::string name;
    std::string makeAndModel;
    std::string location;
    PaperSize paper;
    PrinterSettings::Duplex duplex = PrinterSettings::Duplex::None;
    PrinterSettings::ColourMode colour = PrinterSettings::ColourMode::Colour;
    // The margins of a fresh QPrinter for it, in hundredths of a millimetre.
    int32_t marginLeft = 0;
    int32_t marginTop = 0;
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
};

// A sheet of whole millimetres as the standard size it is close to (glibc gives Letter as 216 x
// 279), else as given; no size (0) is A4.
PaperSize MatchPaperSize(int widthMm, int heightMm);

// The locale's paper (LC_PAPER) in whole millimetres; 0 x 0 when the locale has none.
void LocalePaperMillimetres(int& widthMm, int& heightMm);
// The locale's paper matched to a standard size; A4 when the locale has none.
PaperSize LocalePaperSize();

// Settings for a new page setup: the default printer's, portrait, its own resolution, one copy;
// without a printer the PDF output on the locale's paper (whole millimetres).
PrinterSettings DefaultPrinterSettings(const std::optional<PrinterFacts>& printer, int localeWidthMm,
                                       int localeHeightMm);
// The machine's default printer into DefaultPrinterSettings.
PrinterSettings QueryDefaultPrinterSettings();

// Sets the printer up: the output first (the PDF output for an empty name), then the page
// layout, resolution, colour, copies and duplex. Settings that are not printable are a
// CInternalError, and the printer is left as it was.
void ConfigurePrinter(QPrinter& printer, const PrinterSettings& settings);
// The settings a printer holds; what its output does not keep (duplex on PDF, the driver and
// port of an unchanged printer) comes from `previous`.
PrinterSettings ReadPrinterSettings(const QPrinter& printer, const PrinterSettings& previous);
