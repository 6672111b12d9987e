// CMapPrintView: prints the current map's own pages. It asks the root map to prepare, print and
// end its pages, draws the page setup's header and footer fields in a small Arial font with a rule
// under the header and over the footer, and keeps the run state, status text and progress up to
// date while pages print. It draws on a print target (a print job, or the printer of a print
// preview), so that the window, the developer tools and the tests use it alike; no widget here.
// User-interface thread only.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "maps/PageSetup.h"
#include "maps/SiteMap.h"
#include "platform/gfx/Canvas.h"

class CSiteMap;

// Where the pages go. Open starts the first page; until then nothing is drawn or written.
class IMapPrintTarget {
public:
    virtual ~IMapPrintTarget() = default;
    virtual void Open() = 0;
    // The printable area in device pixels; the canvas's origin is its top left corner.
    virtual int HorizontalResolution() const = 0;
    virtual int VerticalResolution() const = 0;
    virtual Canvas& GetCanvas() = 0;
    virtual void NewPage() = 0;
    // Ends the job whole (a failure is a CError).
    virtual void Finish() = 0;
    // Drops the job: nothing is written.
    virtual void Cancel() = 0;
};

// The header and footer bands of a page.
enum class PrintBand { Header, Footer };

// Where a band's fields and rule go on the page; height 0 when all three fields are empty.
struct PrintBandLayout {
    int height = 0;
    std::array<int, 3> x{};
    int textY = 0;
    int ruleY = 0;
};

// The band's positions from the print font's line height, the page's size in device pixels and
// the three fields' text widths: the first field at the left, the second centred, the third at
// the right, 12 pixels in from the edges; the rule half a line beyond the text.
PrintBandLayout LayoutPrintBand(PrintBand band, bool anyText, int lineHeight, int pageWidth, int pageHeight,
                                const std::array<int, 3>& widths);

// The map's part of the page: the whole width, between the header and the footer.
CanvasRect PrintableRect(int headerHeight, int footerHeight, int pageWidth, int pageHeight);

// The pages a job prints: from the "from" page (at least 1) to the last page, or to the "to" page
// when that is lower. Empty (first above last) when nothing is left.
struct PrintPageRange {
    int32_t first = 1;
    int32_t last = 0;
    bool IsEmpty() const { return first > last; }
};
PrintPageRange ChoosePrintPages(int32_t fromPage, int32_t toPage, int32_t lastPage);

// The share of the progress bar of one page of lastPage pages; the whole bar when previewing.
struct PrintProgressRange {
    int from = 0;
    int to = 100;
};
PrintProgressRange PrintPageProgress(int32_t page, int32_t lastPage, bool preview);

// What to print: the pages and whether a print preview draws them.
struct MapPrintRequest {
    bool preview = false;
    int32_t fromPage = 1;
    int32_t toPage = INT32_MAX;
    // Whether the print dialog chooses the pages first.
    bool dialog = false;
};

enum class MapPrintResult {
    Printed,
    NotStarted, // no map, a refused save, or the print dialog cancelled
    Cancelled,  // no page to print, or stopped between pages: nothing written
    Failed,     // an error, reported once
};

class CMapPrintView {
public:
    // The print dialog over the pages the map has (info.minPage to info.maxPage); it sets the
    // chosen range into info.fromPage and info.toPage and returns false on Cancel.
    using PrintDialog = std::function<bool(PrintInfo& info)>;
    // The document's Save As; true after a save as a site-check document.
    using SaveAs = std::function<bool()>;

    // Without a Save As given, the document's own.
    explicit CMapPrintView(SaveAs saveAs = {});

    // The window installs its print dialog; without one the request's pages print as asked.
    void SetPrintDialog(PrintDialog dialog) { m_printDialog = std::move(dialog); }

    // The current map's pages onto the target.
    MapPrintResult PrintMapPages(IMapPrintTarget& target, const MapPrintRequest& request);

    // False without a current map, when CheckPrintExtent refuses, or when the dialog is
    // cancelled; otherwise the root map has prepared its pages into info.
    bool OnPreparePrinting(PrintInfo& info, bool withDialog);
    // True when the page setup knows its picture's extent; otherwise asks to save the document
    // first (Yes: the Save As's result; anything else: false).
    bool CheckPrintExtent(const CPageSetup& setup);

    // The band's height; with a canvas it is drawn too. Needs the print font (between the begin
    // and the end of printing).
    int DrawPrintHeader(Canvas* canvas, const PrintInfo& info);
    int DrawPrintFooter(Canvas* canvas, const PrintInfo& info);

    // What the header and footer print for the document: "Untitled" and no path while untitled.
    static PrintDocument GetPrintDocument();
    static CSiteMap* GetPrintMap();
    static bool IsMapShown();
    static int GetRunState();

    // The print font's line height (text height plus external leading); 0 while not printing.
    int GetLineHeight() const { return m_lineHeight; }
    // How many pages the last job drew.
    int32_t GetPagesPrinted() const { return m_pagesPrinted; }

private:
    struct Job;
    void OnBeginPrinting(Job& job);
    void OnPrint(Job& job, int32_t page);
    void OnEndPrinting(Job& job);
    int DrawPrintBand(PrintBand band, Canvas* canvas, const PrintInfo& info);

    SaveAs m_saveAs;
    PrintDialog m_printDialog;
    std::optional<FontDesc> m_font;
    // What the bands are measured on while printing (the target's canvas).
    Canvas* m_measure = nullptr;
    int m_lineHeight = 0;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    time_t m_printTime = 0;
    int32_t m_pagesPrinted = 0;
};
