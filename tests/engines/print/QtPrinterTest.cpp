// Printer defaults and the QPrinter bridge, on the PDF output only: the tests never depend on
// the machine's printers.
#include <gtest/gtest.h>

#include <QPrinter>

#include "engines/print/QtPrinter.h"
#include "foundation/Error.h"

namespace {

// The catcher owns a thrown CError pointer, so its code is read before the delete. An action that
// throws nothing gives 0, and any other exception passes through.
uint32_t ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (CError* e) {
        uint32_t code = e->GetCode();
        delete e;
        return code;
    }
    return 0;
}

} // namespace

TEST(QtPrinterTest, DefaultSettings)
{
    // Paper sizes are kept in hundredths of a millimetre.
    struct Case {
        int widthMm, heightMm;
        int32_t width, height;
    } cases[] = {
        {210, 297, 21000, 29700},
        {216, 279, 21590, 27940},
        {0, 0, 21000, 29700},
        {100, 150, 10000, 15000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widthMm);
        // With no printer, the defaults must equal the PDF settings for the paper, with no printer
        // name, resolution 0 and one copy.
        PrinterSettings pdf = DefaultPrinterSettings(std::nullopt, c.widthMm, c.heightMm);
        PrinterSettings expected = PdfPrinterSettings(c.width, c.height);
        EXPECT_EQ(pdf, expected);
        EXPECT_EQ(pdf.printerName, "");
        EXPECT_EQ(pdf.resolution, 0);
        EXPECT_EQ(pdf.copies, 1);
        EXPECT_EQ(pdf.duplex, PrinterSettings::Duplex::None);
        EXPECT_TRUE(IsPrintableSettings(pdf));
    }
    PrinterFacts office;
    office.name = "Office";
    office.makeAndModel = "Office Laser";
    office.location = "Room 2";
    office.paper = {21590, 27940};
    office.duplex = PrinterSettings::Duplex::LongEdge;
    office.colour = PrinterSettings::ColourMode::Monochrome;
    office.marginLeft = office.marginTop = office.marginRight = office.marginBottom = 423;
    // With a printer, its own paper wins over the 210 by 297 asked for, and its name, make and
    // location fill the name, driver and port.
    PrinterSettings settings = DefaultPrinterSettings(office, 210, 297);
    EXPECT_EQ(settings.printerName, "Office");
    EXPECT_EQ(settings.driver, "Office Laser");
    EXPECT_EQ(settings.port, "Room 2");
    EXPECT_EQ(settings.paperWidth, 21590);
    EXPECT_EQ(settings.paperHeight, 27940);
    EXPECT_EQ(settings.duplex, PrinterSettings::Duplex::LongEdge);
    EXPECT_EQ(settings.colour, PrinterSettings::ColourMode::Monochrome);
    EXPECT_EQ(settings.orientation, PrinterSettings::Orientation::Portrait);
    EXPECT_EQ(settings.marginTop, 423);
    EXPECT_EQ(settings.resolution, 0);
    EXPECT_EQ(settings.copies, 1);
}

TEST(QtPrinterTest, TheMachineDefaultsArePrintable)
{
    PrinterSettings settings = QueryDefaultPrinterSettings();
    EXPECT_TRUE(IsPrintableSettings(settings));
    // The machine's defaults must survive encoding into the two blocks and decoding back
    // unchanged.
    EXPECT_EQ(DecodePrinterBlocks(EncodeDeviceMode(settings), EncodeDeviceNames(settings)), settings);
}

TEST(QtPrinterTest, ConfigureAndReadBack)
{
    PrinterSettings base = PdfPrinterSettings(kA4Width, kA4Height);
    // Each field is moved off its default, so reading the settings back tests every one of them.
    base.marginLeft = 1234;
    base.marginTop = 567;
    base.marginRight = 890;
    base.marginBottom = 1011;
    base.resolution = 300;
    base.colour = PrinterSettings::ColourMode::Monochrome;
    base.copies = 3;
    base.duplex = PrinterSettings::Duplex::LongEdge;
    struct Case {
        int32_t width, height;
        PrinterSettings::Orientation orientation;
    } cases[] = {
        {21590, 27940, PrinterSettings::Orientation::Landscape},
        {21000, 29700, PrinterSettings::Orientation::Portrait},
        {10000, 15000, PrinterSettings::Orientation::Portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PrinterSettings settings = base;
        settings.paperWidth = c.width;
        settings.paperHeight = c.height;
        settings.orientation = c.orientation;
        QPrinter printer(QPrinter::HighResolution);
        ConfigurePrinter(printer, settings);
        EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(printer.duplex(), QPrinter::DuplexNone) << "the PDF output keeps no duplex";
        // Reading back must give the same settings, including the LongEdge duplex that the printer
        // itself reports as none.
        EXPECT_EQ(ReadPrinterSettings(printer, settings), settings);
    }

    // Margins wider than the paper never reach Qt.
    PrinterSettings wide = base;
    // The margins total 30000, wider than the 21000 of A4.
    wide.marginLeft = wide.marginRight = 15000;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QPageLayout before = printer.pageLayout();
    // The margins are refused with a CError, and the printer's layout and copy count stay as they
    // were, so nothing was applied before the check.
    EXPECT_NE(ErrorOf([&] { ConfigurePrinter(printer, wide); }), 0u);
    EXPECT_TRUE(printer.pageLayout().isEquivalentTo(before));
    EXPECT_EQ(printer.copyCount(), 1);
}
