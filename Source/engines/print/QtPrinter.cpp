// Printer defaults and the QPrinter bridge.
#include "engines/print/QtPrinter.h"

#include <langinfo.h>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/Error.h"

namespace {

// Rounds millimetres to the nearest hundredth: Letter's 215.9 mm becomes 21590.
int32_t Hundredths(double millimetres)
{
    return static_cast<int32_t>(std::lround(millimetres * 100.0));
}

PaperSize PaperOf(const QPageSize& size)
{
    QSizeF mm = size.size(QPageSize::Millimeter);
    return {Hundredths(mm.width()), Hundredths(mm.height())};
}

// The page size for a sheet: a standard size where the sheet is one, else a custom size.
QPageSize PageSizeOf(int32_t width, int32_t height)
{
    const QSizeF mm(width / 100.0, height / 100.0);
    // FuzzyMatch may snap the size to a nearby standard size.
    QPageSize matched(mm, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    PaperSize paper = PaperOf(matched);
    // The standard size is kept only when it converts back to exactly the same hundredths. For
    // example, 21000 × 29700 stays A4. A sheet merely close to a standard size becomes a custom
    // size, so the printed sheet is exactly the one in the settings.
    if (matched.isValid() && paper.width == width && paper.height == height)
        return matched;
    return QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// Qt's automatic duplex and any other mode become None.
PrinterSettings::Duplex DuplexOf(QPrinter::DuplexMode mode)
{
    switch (mode) {
    case QPrinter::DuplexLongSide:
        return PrinterSettings::Duplex::LongEdge;
    case QPrinter::DuplexShortSide:
        return PrinterSettings::Duplex::ShortEdge;
    default:
        return PrinterSettings::Duplex::None;
    }
}

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

PaperSize MatchPaperSize(int widthMm, int heightMm)
{
    // A locale reporting no paper (0 × 0), or a negative size, gives A4.
    if (widthMm <= 0 || heightMm <= 0)
        return {kA4Width, kA4Height};
    QPageSize matched(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    // glibc's Letter of 216 × 279 fuzzily matches Letter and returns 21590 × 27940, not 21600 ×
    // 27900.
    if (matched.isValid() && matched.id() != QPageSize::Custom)
        return PaperOf(matched);
    // A size that matches no standard size is kept in whole millimetres: 300 × 400 becomes 30000 ×
    // 40000.
    return {widthMm * 100, heightMm * 100};
}

void LocalePaperMillimetres(int& widthMm, int& heightMm)
{
    // glibc answers these two with a number in place of the pointer.
    widthMm = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo(_NL_PAPER_WIDTH)));
    heightMm = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo(_NL_PAPER_HEIGHT)));
}

PaperSize LocalePaperSize()
{
    int width = 0;
    int height = 0;
    LocalePaperMillimetres(width, height);
    return MatchPaperSize(width, height);
}

PrinterSettings DefaultPrinterSettings(const std::optional<PrinterFacts>& printer, int localeWidthMm,
                                       int localeHeightMm)
{
    // Without a printer the result is the PDF output with kPdfMargin margins on the locale's
    // paper.
    if (!printer) {
        PaperSize paper = MatchPaperSize(localeWidthMm, localeHeightMm);
        return PdfPrinterSettings(paper.width, paper.height);
    }
    // The orientation, resolution and copies stay at the struct's defaults: portrait, the device's
    // own and one.
    PrinterSettings settings;
    settings.printerName = printer->name;
    settings.driver = printer->makeAndModel;
    settings.port = printer->location;
    settings.paperWidth = printer->paper.width;
    settings.paperHeight = printer->paper.height;
    settings.marginLeft = printer->marginLeft;
    settings.marginTop = printer->marginTop;
    settings.marginRight = printer->marginRight;
    settings.marginBottom = printer->marginBottom;
    settings.colour = printer->colour;
    settings.duplex = printer->duplex;
    return settings;
}

PrinterSettings QueryDefaultPrinterSettings()
{
    int width = 0;
    int height = 0;
    LocalePaperMillimetres(width, height);
    // A null QPrinterInfo means the machine has no default printer.
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return DefaultPrinterSettings(std::nullopt, width, height);
    PrinterFacts facts;
    facts.name = Utf8(info.printerName());
    facts.makeAndModel = Utf8(info.makeAndModel());
    facts.location = Utf8(info.location());
    facts.paper = PaperOf(info.defaultPageSize());
    facts.duplex = DuplexOf(info.defaultDuplexMode());
    facts.colour = info.defaultColorMode() == QPrinter::GrayScale ? PrinterSettings::ColourMode::Monochrome
                                                                 : PrinterSettings::ColourMode::Colour;
    // A QPrinter built for the printer supplies the margins it starts with; QPrinterInfo itself
    // gives no margins.
    QPrinter fresh(info);
    QMarginsF margins = fresh.pageLayout().margins(QPageLayout::Millimeter);
    facts.marginLeft = Hundredths(margins.left());
    facts.marginTop = Hundredths(margins.top());
    facts.marginRight = Hundredths(margins.right());
    facts.marginBottom = Hundredths(margins.bottom());
    PrinterSettings settings = DefaultPrinterSettings(facts, width, height);
    // A printer that describes itself beyond what a document can hold prints through the PDF
    // settings rather than through settings no page setup could keep.
    return IsPrintableSettings(settings) ? settings : DefaultPrinterSettings(std::nullopt, width, height);
}

void ConfigurePrinter(QPrinter& printer, const PrinterSettings& settings)
{
    // The check comes before any setter, so a refused call leaves the printer untouched.
    if (!IsPrintableSettings(settings))
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    // The output is chosen before the page layout, resolution and the rest, which are then applied
    // to the chosen device.
    if (settings.printerName.empty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    else
        printer.setPrinterName(QString::fromStdString(settings.printerName));
    const bool landscape = settings.orientation == PrinterSettings::Orientation::Landscape;
    QPageLayout layout(PageSizeOf(settings.paperWidth, settings.paperHeight),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(settings.marginLeft / 100.0, settings.marginTop / 100.0,
                                 settings.marginRight / 100.0, settings.marginBottom / 100.0),
                       QPageLayout::Millimeter);
    printer.setPageLayout(layout);
    // Resolution 0 sets nothing, leaving the device's own.
    if (settings.resolution > 0)
        printer.setResolution(settings.resolution);
    printer.setColorMode(settings.colour == PrinterSettings::ColourMode::Monochrome ? QPrinter::GrayScale
                                                                                     : QPrinter::Color);
    // IsPrintableSettings has already limited copies to 1 to 999.
    printer.setCopyCount(settings.copies);
    switch (settings.duplex) {
    case PrinterSettings::Duplex::LongEdge:
        printer.setDuplex(QPrinter::DuplexLongSide);
        break;
    case PrinterSettings::Duplex::ShortEdge:
        printer.setDuplex(QPrinter::DuplexShortSide);
        break;
    default:
        printer.setDuplex(QPrinter::DuplexNone);
        break;
    }
}

PrinterSettings ReadPrinterSettings(const QPrinter& printer, const PrinterSettings& previous)
{
    PrinterSettings settings = previous;
    const bool pdf = printer.outputFormat() == QPrinter::PdfFormat;
    const std::string name = pdf ? std::string() : Utf8(printer.printerName());
    // The driver and port are looked up again only when the printer changed. An unchanged printer
    // keeps the stored ones.
    if (name != previous.printerName) {
        settings.printerName = name;
        // The PDF output has an empty driver and port, as does a printer name Qt has no
        // information for.
        QPrinterInfo info = pdf ? QPrinterInfo() : QPrinterInfo::printerInfo(printer.printerName());
        settings.driver = info.isNull() ? std::string() : Utf8(info.makeAndModel());
        settings.port = info.isNull() ? std::string() : Utf8(info.location());
    }
    const QPageLayout layout = printer.pageLayout();
    const PaperSize paper = PaperOf(layout.pageSize());
    settings.paperWidth = paper.width;
    settings.paperHeight = paper.height;
    settings.orientation = layout.orientation() == QPageLayout::Landscape ? PrinterSettings::Orientation::Landscape
                                                                          : PrinterSettings::Orientation::Portrait;
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    settings.marginLeft = Hundredths(margins.left());
    settings.marginTop = Hundredths(margins.top());
    settings.marginRight = Hundredths(margins.right());
    settings.marginBottom = Hundredths(margins.bottom());
    // 0 stays the device's own resolution.
    settings.resolution = previous.resolution == 0 ? 0 : printer.resolution();
    settings.colour = printer.colorMode() == QPrinter::GrayScale ? PrinterSettings::ColourMode::Monochrome
                                                                 : PrinterSettings::ColourMode::Colour;
    // Clamping keeps the copy count within what IsPrintableSettings accepts and within uint16_t.
    settings.copies = static_cast<uint16_t>(std::clamp(printer.copyCount(), 1, 999));
    // The PDF output does not carry duplex, so for it the previous value is kept.
    if (!pdf)
        settings.duplex = DuplexOf(printer.duplex());
    return settings;
}
