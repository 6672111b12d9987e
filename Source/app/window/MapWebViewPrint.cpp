// The web view's print commands: Page Setup, Print and Print Preview of the page the browser
// shows, with the printer settings of the current root map's page setup.
//
// The engine prints asynchronously and holds the printer until it reports, so each print runs
// in the modal state (the commands are off) and waits in a local event loop. A PDF file chosen in
// the print dialog is written by the engine as vector PDF into the job's temporary file, which
// replaces the user's file only once it is whole; a printer gets the pages rasterised at no more
// than 300 dpi.
#include "app/window/MapWebView.h"

#include <QFile>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/MapDoc.h"
#include "app/WebViewDecisions.h"
#include "engines/browser/BrowserPrint.h"
#include "engines/print/PrintJob.h"
#include "engines/print/QtPrinter.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/RunState.h"
#include "maps/PageSetup.h"
#include "maps/SiteMap.h"

namespace {

constexpr unsigned kIconError = 0x10;
// The highest page the print dialog offers.
constexpr int kLastDialogPage = 9999;

// The page setup of the current root map; null without a current map.
CPageSetup* CurrentPageSetup()
{
    CSiteMap* map = CSiteMap::GetCurrentMap();
    return map != nullptr ? &map->GetRootMap()->GetPageSetup() : nullptr;
}

// The stored settings for a printer now: a printer that is gone gives way to the default one.
PrinterSettings SettingsForPrinting(const PrinterSettings& stored)
{
    std::vector<std::string> listed;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        listed.push_back(name.toStdString());
    return ResolvePrinterSettings(stored, listed, GetDefaultPrinterSettings());
}

// Stores what the dialogs left in the printer when it differs from the stored settings; the
// settings live in the document, which becomes modified.
void StorePrinterChoice(CPageSetup& setup, const PrinterSettings& chosen)
{
    if (!IsPrintableSettings(chosen)) {
        LogPrintf(LOG_ERRORS, "Print: the printer's settings are not kept\n");
        return;
    }
    if (chosen == setup.GetPrinterSettings())
        return;
    setup.SetPrinterSettings(chosen);
    if (CMapDoc* document = GetMapDoc())
        document->SetModifiedFlag();
}

// The current root map's page setup with its stored settings in previous and the printer set up
// from them; null (the printer untouched) without a current map.
CPageSetup* SetUpPrinter(QPrinter& printer, PrinterSettings& previous)
{
    CPageSetup* setup = CurrentPageSetup();
    if (setup == nullptr)
        return nullptr;
    previous = setup->GetPrinterSettings();
    ConfigurePrinter(printer, SettingsForPrinting(previous));
    return setup;
}

std::string DocumentTitle()
{
    CMapDoc* document = GetMapDoc();
    return document != nullptr ? document->GetTitle() : std::string();
}

} // namespace

void CMapWebView::RegisterPrintCommands(CCommandRegistry& registry)
{
    const CommandOwner owner = CommandOwner::ActiveView;
    registry.Register(owner, kCmdPageSetup, [this] { OnFilePageSetup(); }, RulePrint);
    registry.Register(owner, kCmdPrint, [this] { OnFilePrint(); }, RulePrint);
    registry.Register(owner, kCmdPrintPreview, [this] { OnFilePrintPreview(); }, RulePrintPreview);
}

void CMapWebView::OnFilePageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    PrinterSettings previous;
    CPageSetup* setup = SetUpPrinter(printer, previous);
    if (setup == nullptr)
        return;
    QPageSetupDialog dialog(&printer, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    StorePrinterChoice(*setup, ReadPrinterSettings(printer, previous));
}

void CMapWebView::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    PrinterSettings previous;
    CPageSetup* setup = SetUpPrinter(printer, previous);
    if (setup == nullptr)
        return;
    QPrintDialog dialog(&printer, window());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setMinMax(1, kLastDialogPage);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PrinterSettings chosen = ReadPrinterSettings(printer, previous);
    StorePrinterChoice(*setup, chosen);

    EnginePrintRange range;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        range.fromPage = printer.fromPage();
        range.toPage = std::max(printer.fromPage(), printer.toPage());
    }
    range.copies = std::clamp(printer.copyCount(), 1, 999);
    // The dialog's printer never writes the file: its name goes to the job.
    std::string pdfPath;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        pdfPath = QFile::encodeName(printer.outputFileName()).toStdString();
        if (pdfPath.empty()) {
            CErrorHolder held(new CWriteError(pdfPath, ErrnoToSystemError(ENOENT), QV_SOURCE_FILE, __LINE__));
            held->ReportError(kIconError);
            return;
        }
    }
    PrintShownPage(chosen, pdfPath, range);
}

void CMapWebView::PrintShownPage(const PrinterSettings& settings, const std::string& pdfPath,
                                 const EnginePrintRange& range)
{
    CErrorHolder failure;
    {
        ModalStateScope modal(false);
        try {
            PrintJob job;
            job.OpenForEngine(settings, pdfPath, DocumentTitle(), range);
            IBrowserView* view = m_browser->View();
            bool printed = false;
            if (view != nullptr && !pdfPath.empty()) {
                const QPrinter& printer = job.GetPrinter();
                printed = PrintBrowserPageToPdf(*view, QFile::decodeName(job.GetTemporaryPdfPath().c_str()),
                                                printer.pageLayout(), printer.pageRanges());
            } else if (view != nullptr) {
                printed = PrintBrowserPage(*view, job.GetPrinter());
            }
            if (!printed)
                throw new CWriteError(pdfPath.empty() ? settings.printerName : pdfPath, ErrnoToSystemError(EIO),
                                      QV_SOURCE_FILE, __LINE__);
            job.Finish();
        } catch (CError* e) {
            failure.reset(e);
        }
    }
    if (failure)
        failure->ReportError(kIconError);
}

void CMapWebView::OnFilePrintPreview()
{
    if (m_preview != nullptr)
        return;
    QPrinter printer(QPrinter::HighResolution);
    PrinterSettings previous;
    CPageSetup* setup = SetUpPrinter(printer, previous);
    if (setup == nullptr)
        return;
    // Each previewed page is one picture at the printer's resolution.
    if (printer.resolution() > kEngineRasterMaxDpi)
        printer.setResolution(kEngineRasterMaxDpi);
    auto dialog = std::make_unique<QPrintPreviewDialog>(&printer, window());
    m_preview = dialog.get();
    // The preview paints synchronously: the engine's print ends before this returns.
    connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(), [this](QPrinter* target) {
        ModalStateScope modal(false);
        IBrowserView* view = m_browser->View();
        if (view == nullptr || !PrintBrowserPage(*view, *target))
            LogPrintf(LOG_ERRORS, "Print Preview: the page was not printed\n");
    });
    dialog->exec();
    dialog.reset();
    // The preview's resolution is not a choice of the user's.
    PrinterSettings chosen = ReadPrinterSettings(printer, previous);
    chosen.resolution = previous.resolution;
    StorePrinterChoice(*setup, chosen);
}

void CMapWebView::ClosePrintPreview()
{
    if (m_preview != nullptr)
        m_preview->reject();
}

void CMapWebView::InstallMapPrintDialog()
{
    m_printView.SetPrintDialog([this](PrintInfo& info) {
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(info.minPage, info.maxPage);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (printer.printRange() == QPrinter::PageRange) {
            info.fromPage = printer.fromPage();
            info.toPage = printer.toPage();
        } else {
            info.fromPage = info.minPage;
            info.toPage = info.maxPage;
        }
        return true;
    });
}
