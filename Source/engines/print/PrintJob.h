// A print job: the printer's device context and its document, on a listed printer or into a PDF
// file. A PDF is written beside its target under a temporary name and only replaces the target
// once Qt has ended it and the file is checked whole, so a failed or dropped job leaves the
// previous file as it was. User-interface thread only, after the application object.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engines/print/PrinterSettings.h"

class Canvas;
class QPrinter;

// The highest resolution a page rasterised by the web engine is printed at: each page becomes
// one picture at the printer's resolution (an A4 page at 1,200 dpi is over 500 MB).
inline constexpr int kEngineRasterMaxDpi = 300;

// What a job for the web engine prints: pages from to (0 and 0: all; pages count from 1) and
// the copies.
struct EnginePrintRange {
    int fromPage = 0;
    int toPage = 0;
    int copies = 1;
};

class PrintJob {
public:
    PrintJob();
    // A job not finished is cancelled: a PDF's temporary file is removed and the target stays.
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // Starts the job on its first page. With a PDF path the PDF output writes the settings'
    // paper into that file (a printer they name is not used); without one the printer they
    // name, which must be listed on this machine, else CWriteError naming it. The job name is
    // the document's title as one line. A target that cannot be written (missing or read-only
    // folder, a folder or other non-file in its place) is a CWriteError naming it; settings that
    // are not printable, no printer and no path, or a second Open are CInternalError.
    void Open(const PrinterSettings& settings, const std::string& pdfPath, std::string_view jobName);

    // Sets the job up for the web engine, which paints the printer itself: the printer
    // configured as Open does (the same targets, checks and errors) with the range and copies,
    // at no more than kEngineRasterMaxDpi, but no painter begun. For a PDF the temporary file
    // beside the target exists and is the printer's output; the engine may instead write it
    // itself (GetTemporaryPdfPath). A range or copies out of bounds are a CInternalError.
    void OpenForEngine(const PrinterSettings& settings, const std::string& pdfPath, std::string_view jobName,
                       const EnginePrintRange& range);
    // The printer of a job opened for the engine (CInternalError otherwise).
    QPrinter& GetPrinter();
    // The temporary file a PDF job for the engine is written to; "" for a printer.
    std::string GetTemporaryPdfPath() const;

    // The printable area in device pixels; the device origin is its top left corner.
    int HorizontalResolution() const;
    int VerticalResolution() const;
    // Device pixels per inch.
    int LogicalDpiX() const;
    int LogicalDpiY() const;

    // The canvas of the current page; a device that stopped taking the drawing is a CWriteError.
    Canvas& GetCanvas();
    // Ends the page and starts the next; CWriteError when the device refuses.
    void NewPage();
    // Ends the job. A PDF must then be whole, also one the engine wrote itself (it begins with
    // "%PDF-", ends with "%%EOF" and its "startxref" points at its cross-reference table); it is
    // synced and renamed over the target. Any failure is a CWriteError naming the target, which then stays as it was.
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Whether the open file holds a whole PDF as Qt writes it: "%PDF-" first, "%%EOF" last (line
// ends may follow), and the number after the last "startxref" the offset of "xref".
bool IsCompletePdfFile(int fd);
