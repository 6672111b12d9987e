// The web pane of the main window: the browser fills it; it carries the browser commands, the
// zoom and the print commands (Page Setup, Print, Print Preview) of the page it shows.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/MapPrintView.h"
#include "app/window/WebBrowserAdaptor.h"

class CCommandRegistry;
struct EnginePrintRange;
struct PrinterSettings;
struct UiSnapshot;

class CMapWebView : public QWidget, public IScriptPrint {
public:
    CMapWebView(QWidget* parent, IWebViewHost& host);
    ~CMapWebView() override;

    // Makes the browser; 0, or -1 when the engine could not make its view.
    int OnCreate();
    void RegisterCommands(CCommandRegistry& registry);
    // The browser's facts of the commands' rules.
    void FillSnapshot(UiSnapshot& snapshot) const;

    CWebBrowserAdaptor& Browser() { return *m_browser; }
    int GetZoom() const { return m_zoom; }

    // Shows the current map's page where it was written; nothing without one.
    void ShowCurrentMap();

    void OnGoBack();
    void OnGoForward();
    // bypassCache: Ctrl was held.
    void OnViewRefresh(bool bypassCache);
    void OnGoStop();
    void OnGoHome();
    void OnHomePage();
    void OnMailSupport();
    void OnWelcomePage();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomNormal();

    // The print commands (MapWebViewPrint.cpp), on the current root map's page setup; without a
    // current map they do nothing. A changed printer choice is stored there and the document
    // marked modified.
    void OnFilePageSetup();
    // Prints the shown page on the printer chosen, or into the PDF file chosen; a failure is
    // reported once, naming the file or the printer.
    void OnFilePrint();
    void OnFilePrintPreview();
    bool IsPrintPreviewOpen() const { return m_preview != nullptr; }
    void ClosePrintPreview();

    // IScriptPrint: the same commands.
    void Print() override { OnFilePrint(); }
    void PageSetup() override { OnFilePageSetup(); }

    // The map's own printing path: the current map's pages with the page setup's header and footer.
    CMapPrintView& MapPrintView() { return m_printView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyZoom(int zoom);
    void RegisterPrintCommands(CCommandRegistry& registry);
    // The print dialog the map's printing path asks for the pages.
    void InstallMapPrintDialog();
    // Prints the shown page through a job for the engine: into the PDF at pdfPath (the engine
    // writes it as vector PDF), else on the settings' printer; between the modal state's
    // brackets. The failure, reported once after the modal state ended.
    void PrintShownPage(const PrinterSettings& settings, const std::string& pdfPath, const EnginePrintRange& range);

    std::unique_ptr<CWebBrowserAdaptor> m_browser;
    // The map's own printing (header, footer and the map's pages), with this view's print dialog.
    CMapPrintView m_printView;
    // A plain white pane when the browser has no widget (no engine).
    QWidget* m_blank = nullptr;
    int m_zoom = 100;
    // The print preview while it is open.
    QPointer<QDialog> m_preview;
};
