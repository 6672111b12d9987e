// The print view's map path: prepare, begin, the pages and the end around the root map's printing
// slots, with the header and footer of its page setup.
#include "app/MapPrintView.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MessageTable.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"

namespace {

constexpr uint32_t kIdsPrinting = 40034;
constexpr uint32_t kIdsUntitled = 61443;
constexpr uint32_t kErrorOldSiteFile = 0xE0014;
constexpr unsigned kAskYesNoExclamation = 0x34;
constexpr unsigned kIconError = 0x10;
constexpr int kAnswerYes = 6;
// How far the band's text lies from the page's edges.
constexpr int kBandInset = 12;

// The first error wins; later ones are only logged.
void Keep(CErrorHolder& kept, CError* error)
{
    // Keep takes every error it is given. The first fills the holder, which PrintMapPages reports
    // after the end steps. A later error is put in a local holder only long enough to log its
    // code.
    if (!kept) {
        kept.reset(error);
        return;
    }
    CErrorHolder dropped(error);
    LogPrintf(LOG_ERRORS, "CMapPrintView: a further error 0x%X while printing\n", dropped->GetCode());
}

// Runs a step and keeps what it throws.
template <typename Step>
void Guarded(CErrorHolder& kept, Step&& step)
{
    // Only CError pointers are caught; any other exception leaves both the step and the caller.
    // OnEndPrinting wraps each step so that the later steps still run after an earlier one threw.
    try {
        step();
    } catch (CError* error) {
        Keep(kept, error);
    }
}

} // namespace

PrintBandLayout LayoutPrintBand(PrintBand band, bool anyText, int lineHeight, int pageWidth, int pageHeight,
                                const std::array<int, 3>& widths)
{
    PrintBandLayout layout;
    // With no text the layout stays all zero, so the band takes no height and gets no rule.
    if (!anyText)
        return layout;
    layout.height = 2 * lineHeight;
    // Example: pageWidth 1000 and widths {100, 200, 150} give x = {12, 400, 838}, so the right
    // field ends 12 pixels before the page's right edge.
    layout.x = {kBandInset, (pageWidth - widths[1]) / 2, pageWidth - widths[2] - kBandInset};
    if (band == PrintBand::Header) {
        layout.textY = kBandInset;
        // Example: lineHeight 40 gives textY 12 and ruleY 72, under the text's single line but
        // inside the band's height of 80.
        layout.ruleY = lineHeight * 3 / 2 + kBandInset;
    } else {
        // Example: pageHeight 1400 and lineHeight 40 give textY 1348 and ruleY 1328, half a line
        // above the footer text.
        layout.textY = pageHeight - lineHeight - kBandInset;
        layout.ruleY = layout.textY - lineHeight / 2;
    }
    return layout;
}

CanvasRect PrintableRect(int headerHeight, int footerHeight, int pageWidth, int pageHeight)
{
    // The header's and footer's heights come off the top and the bottom; the map keeps the page's
    // whole width.
    return CanvasRect{0, headerHeight, pageWidth, pageHeight - footerHeight};
}

PrintPageRange ChoosePrintPages(int32_t fromPage, int32_t toPage, int32_t lastPage)
{
    // Example: from 0, to INT32_MAX, last 5 gives pages 1 to 5; from 4, to 3 gives an empty range,
    // and so does a last page of 0.
    return PrintPageRange{std::max<int32_t>(fromPage, 1), std::min(toPage, lastPage)};
}

PrintProgressRange PrintPageProgress(int32_t page, int32_t lastPage, bool preview)
{
    // The default range is the whole bar, 0 to 100.
    if (preview || lastPage < 1)
        return {};
    // The 64-bit values keep p * 100 from overflowing, and the clamp keeps the page within 1 to n.
    // Example: page 2 of 3 gives 33 to 66.
    const int64_t n = lastPage;
    const int64_t p = std::clamp<int64_t>(page, 1, n);
    return {static_cast<int>((p - 1) * 100 / n), static_cast<int>(p * 100 / n)};
}

// One print job from its begin to its end.
struct CMapPrintView::Job {
    // previousState is what EnterModalState returned, restored by OnEndPrinting. began tells
    // OnEndPrinting whether the begin steps need undoing. cancelled makes the end drop the target
    // instead of finishing it.
    IMapPrintTarget& target;
    PrintInfo info;
    CSiteMap* root = nullptr;
    int previousState = -1;
    bool began = false;
    CanvasRect printable{};
    CErrorHolder error;
    bool cancelled = false;
};

CMapPrintView::CMapPrintView(SaveAs saveAs) : m_saveAs(std::move(saveAs))
{
    // The default Save As gives false when there is no document.
    if (!m_saveAs)
        m_saveAs = [] { return GetMapDoc() != nullptr && GetMapDoc()->DoSaveAs(); };
}

PrintDocument CMapPrintView::GetPrintDocument()
{
    const CMapDoc* document = GetMapDoc();
    // An empty title counts as untitled and prints the string-table text, but the path is still
    // passed on.
    if (document == nullptr || document->GetTitle().empty())
        return {std::string(LoadStringTableText(kIdsUntitled)), document ? document->GetPathName() : std::string()};
    return {document->GetTitle(), document->GetPathName()};
}

CSiteMap* CMapPrintView::GetPrintMap()
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    return map != nullptr ? map->GetRootMap() : nullptr;
}

bool CMapPrintView::IsMapShown()
{
    return CMapDoc::IsMapShown();
}

int CMapPrintView::GetRunState()
{
    return ::GetRunState();
}

bool CMapPrintView::CheckPrintExtent(const CPageSetup& setup)
{
    if (setup.HasExtent())
        return true;
    // Only kAnswerYes leads to the Save As; any other answer refuses printing.
    if (ShowMessageCode(kAskYesNoExclamation, kErrorOldSiteFile) != kAnswerYes)
        return false;
    return m_saveAs();
}

bool CMapPrintView::OnPreparePrinting(PrintInfo& info, bool withDialog)
{
    CSiteMap* root = GetPrintMap();
    if (root == nullptr)
        return false;
    if (!CheckPrintExtent(root->GetPageSetup()))
        return false;
    // A Save As may have replaced the map.
    root = GetPrintMap();
    if (root == nullptr)
        return false;
    // The root map fills info before the dialog opens, so the dialog sees the map's own pages.
    root->PreparePrinting(info);
    if (!withDialog)
        return true;
    if (!m_printDialog) {
        LogPrintf(LOG_ERRORS, "CMapPrintView: no print dialog; the pages print as asked\n");
        return true;
    }
    // minPage is set to 1 after the root's preparation, overriding whatever it set.
    info.minPage = 1;
    return m_printDialog(info);
}

int CMapPrintView::DrawPrintBand(PrintBand band, Canvas* canvas, const PrintInfo& info)
{
    CSiteMap* root = GetPrintMap();
    // Before OnBeginPrinting sets the font and the measuring canvas, and after the end, every band
    // measures 0.
    if (root == nullptr || !m_font || m_measure == nullptr)
        return 0;
    const CPageSetup& setup = root->GetPageSetup();
    const std::array<int32_t, 3>& kinds = band == PrintBand::Header ? setup.headerFields : setup.footerFields;
    const PrintDocument document = GetPrintDocument();
    std::array<std::string, 3> texts;
    bool anyText = false;
    for (size_t i = 0; i < texts.size(); ++i) {
        // m_printTime is fixed at the begin, so every page of a job prints the same time.
        texts[i] = FormatHeaderFooterField(document, info, kinds[i], m_printTime);
        anyText = anyText || !texts[i].empty();
    }
    if (!anyText)
        return 0;
    // A null canvas only measures, as in OnBeginPrinting's height pass. The measuring canvas's
    // font is restored at the end so the map's drawing does not inherit the print font.
    Canvas& measure = canvas != nullptr ? *canvas : *m_measure;
    const FontDesc previous = measure.GetFont();
    measure.SetFont(*m_font);
    std::array<int, 3> widths{};
    for (size_t i = 0; i < texts.size(); ++i)
        widths[i] = texts[i].empty() ? 0 : measure.GetTextExtent(texts[i]).width;
    const PrintBandLayout layout = LayoutPrintBand(band, true, m_lineHeight, m_pageWidth, m_pageHeight, widths);
    if (canvas != nullptr) {
        // The background mode is saved and restored around the text and the rule.
        const BackgroundMode mode = canvas->GetBkMode();
        canvas->SetBkMode(BackgroundMode::Transparent);
        canvas->SetTextColor(0x000000);
        for (size_t i = 0; i < texts.size(); ++i) {
            if (!texts[i].empty())
                canvas->TextOut(layout.x[i], layout.textY, texts[i]);
        }
        canvas->SetPen(PenStyle::Solid, 0x000000);
        canvas->MoveTo(0, layout.ruleY);
        canvas->LineTo(m_pageWidth, layout.ruleY);
        canvas->SetBkMode(mode);
    }
    measure.SetFont(previous);
    return layout.height;
}

int CMapPrintView::DrawPrintHeader(Canvas* canvas, const PrintInfo& info)
{
    return DrawPrintBand(PrintBand::Header, canvas, info);
}

int CMapPrintView::DrawPrintFooter(Canvas* canvas, const PrintInfo& info)
{
    return DrawPrintBand(PrintBand::Footer, canvas, info);
}

void CMapPrintView::OnBeginPrinting(Job& job)
{
    ResetProgressRange();
    // began is set right after entering the modal state, so that OnEndPrinting leaves it even when
    // a later begin step throws.
    job.previousState = EnterModalState(false);
    job.began = true;
    SetProgress(0);
    if (!job.info.preview)
        SetStatusTextId(kIdsPrinting);

    Canvas& canvas = job.target.GetCanvas();
    m_measure = &canvas;
    m_pageWidth = job.target.HorizontalResolution();
    m_pageHeight = job.target.VerticalResolution();
    m_printTime = std::time(nullptr);
    FontDesc font;
    // A 10-point height in device units, negative as the font description expects. Example: 600
    // dpi gives -83.
    font.height = -(10 * canvas.LogicalDpiY()) / 72;
    font.weight = 400;
    font.face = "Arial";
    font.antialias = true;
    const FontDesc previous = canvas.GetFont();
    // The print font is set only to read its metrics; DrawPrintBand sets m_font again whenever it
    // draws or measures.
    canvas.SetFont(font);
    const FontMetrics metrics = canvas.GetFontMetrics();
    canvas.SetFont(previous);
    m_font = font;
    m_lineHeight = metrics.height + metrics.externalLeading;

    // The bands are measured only after the font, line height and page size above are set. They
    // are measured before the root lays out its pages, so the map fits between them.
    const int header = DrawPrintHeader(nullptr, job.info);
    const int footer = DrawPrintFooter(nullptr, job.info);
    job.printable = PrintableRect(header, footer, m_pageWidth, m_pageHeight);
    job.root->BeginPrinting(job.info, canvas);
    job.root->PreparePrintPages(job.info, canvas, job.printable);
}

void CMapPrintView::OnPrint(Job& job, int32_t page)
{
    PrintInfo& info = job.info;
    // Capping maxPage at toPage makes the progress shares count only the pages that print.
    // Example: of 10 pages, printing up to page 4 gives page 2 the share 25 to 50.
    if (info.toPage < info.maxPage)
        info.maxPage = info.toPage;
    info.currentPage = page;
    Canvas& canvas = job.target.GetCanvas();
    m_measure = &canvas;
    const int header = DrawPrintHeader(&canvas, info);
    const int footer = DrawPrintFooter(&canvas, info);
    const PrintProgressRange progress = PrintPageProgress(page, info.maxPage, info.preview);
    ResetProgressRange();
    SetProgressRange(progress.from, progress.to);
    ReportProgress(0);
    job.root->PrintPage(page, canvas, PrintableRect(header, footer, m_pageWidth, m_pageHeight));
    if (info.preview)
        ResetProgress();
}

void CMapPrintView::OnEndPrinting(Job& job)
{
    // With the font cleared, later band calls return 0.
    m_font.reset();
    m_lineHeight = 0;
    // The root's EndPrinting runs only after OnBeginPrinting started, and that start may come even
    // when the root's BeginPrinting then threw.
    if (job.root != nullptr && job.began) {
        Guarded(job.error, [&] { job.root->EndPrinting(job.info, job.target.GetCanvas()); });
    }
    m_measure = nullptr;
    if (job.error || job.cancelled) {
        Guarded(job.error, [&] { job.target.Cancel(); });
    } else {
        Guarded(job.error, [&] { job.target.Finish(); });
        // When Finish throws, the target is also cancelled so that nothing half-written stays.
        if (job.error)
            Guarded(job.error, [&] { job.target.Cancel(); });
    }
    // Without a begin there is no modal state to leave and no progress to reset.
    if (!job.began)
        return;
    SetProgress(0);
    LeaveModalState(job.previousState);
    ResetProgressRange();
    if (!job.info.preview)
        SetStatusTextId(kIdsDone);
}

MapPrintResult CMapPrintView::PrintMapPages(IMapPrintTarget& target, const MapPrintRequest& request)
{
    Job job{target, {}, nullptr, -1, false, {}, nullptr, false};
    job.info.preview = request.preview;
    job.info.fromPage = request.fromPage;
    job.info.toPage = request.toPage;
    m_pagesPrinted = 0;
    try {
        // A refused preparation returns before the target is opened, so no end step runs.
        if (!OnPreparePrinting(job.info, request.dialog))
            return MapPrintResult::NotStarted;
        // The root is read again because the preparation may have saved the document as another
        // map.
        job.root = GetPrintMap();
        target.Open();
        OnBeginPrinting(job);
        const PrintPageRange pages = ChoosePrintPages(job.info.fromPage, job.info.toPage, job.info.maxPage);
        if (pages.IsEmpty()) {
            LogPrintf(LOG_ERRORS, "CMapPrintView: no page to print (pages %d to %d of %d)\n", job.info.fromPage,
                      job.info.toPage, job.info.maxPage);
            job.cancelled = true;
        }
        for (int32_t page = pages.first; !job.cancelled && page <= pages.last; ++page) {
            // A page break is made only between pages, never before the first.
            if (page > pages.first)
                target.NewPage();
            OnPrint(job, page);
            ++m_pagesPrinted;
            // The stop check comes after each page, which is therefore counted as printed, but
            // then the whole job is cancelled.
            if (IsStoppingOrExiting(::GetRunState())) {
                LogPrintf(LOG_ERRORS, "CMapPrintView: stopped after page %d\n", page);
                job.cancelled = true;
            }
        }
    } catch (CError* error) {
        Keep(job.error, error);
    } catch (const std::exception& exception) {
        // Other standard exceptions are logged and replaced by an internal error, so that both
        // kinds end on the same reporting path.
        LogPrintf(LOG_ERRORS, "CMapPrintView: %s\n", exception.what());
        Keep(job.error, new CInternalError(QV_SOURCE_FILE, __LINE__));
    }
    OnEndPrinting(job);
    if (job.error) {
        // An error is reported here once, after the target was cancelled.
        job.error->ReportError(kIconError);
        return MapPrintResult::Failed;
    }
    return job.cancelled ? MapPrintResult::Cancelled : MapPrintResult::Printed;
}
