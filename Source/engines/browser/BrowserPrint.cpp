// The web engine's printing of the visible view, waited for in a local event loop.
#include "engines/browser/BrowserPrint.h"

#include <QEventLoop>
#include <QPointer>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <optional>

#include "foundation/DebugLog.h"
#include "platform/browser/BrowserEngine.h"

namespace {

bool g_printing = false;

QWebEngineView* EngineViewOf(IBrowserView& view)
{
    return qobject_cast<QWebEngineView*>(static_cast<QWidget*>(view.Widget()));
}

// Starts a print with start() and waits for the engine's report that it hands to done, or the
// view's (or its page's) destruction, a failure.
bool RunPrint(IBrowserView& view, const char* what,
              const std::function<void(QWebEngineView&, QObject& context, std::function<void(bool)> done)>& start)
{
    QWebEngineView* engineView = EngineViewOf(view);
    if (engineView == nullptr || engineView->page() == nullptr) {
        LogPrintf(LOG_ERRORS, "%s: the view has no web engine\n", what);
        return false;
    }
    if (g_printing) {
        LogPrintf(LOG_ERRORS, "%s: another print is running\n", what);
        return false;
    }
    g_printing = true;
    struct Reset {
        ~Reset() { g_printing = false; }
    } reset;

    QEventLoop loop;
    std::optional<bool> result;
    bool renderEnded = false;
    auto end = [&result, &loop](bool ok) {
        if (!result) {
            result = ok;
            loop.quit();
        }
    };
    QPointer<QWebEngineView> guard(engineView);
    QPointer<QWebEnginePage> page(engineView->page());
    // The engine reports every print it took, also after its render process ended; until then
    // it may still be painting on the printer or writing the file, so that end only makes the
    // print a failure.
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, &loop, [&renderEnded, what] {
        LogPrintf(LOG_ERRORS, "%s: the render process ended\n", what);
        renderEnded = true;
    });
    QObject::connect(engineView, &QObject::destroyed, &loop, [&end] { end(false); });
    QObject::connect(page, &QObject::destroyed, &loop, [&end] { end(false); });
    start(*engineView, loop, end);
    if (!result)
        loop.exec();
    if (!*result)
        LogPrintf(LOG_ERRORS, "%s: the engine reported a failure\n", what);
    return *result && !renderEnded && guard != nullptr;
}

} // namespace

bool PrintBrowserPage(IBrowserView& view, QPrinter& printer)
{
    return RunPrint(view, "PrintBrowserPage", [&printer](QWebEngineView& engineView, QObject& context, auto done) {
        QObject::connect(&engineView, &QWebEngineView::printFinished, &context, [done](bool ok) { done(ok); });
        engineView.print(&printer);
    });
}

bool PrintBrowserPageToPdf(IBrowserView& view, const QString& path, const QPageLayout& layout,
                           const QPageRanges& ranges)
{
    return RunPrint(view, "PrintBrowserPageToPdf", [&](QWebEngineView& engineView, QObject& context, auto done) {
        QObject::connect(&engineView, &QWebEngineView::pdfPrintingFinished, &context,
                         [done, path](const QString& written, bool ok) {
                             if (written == path)
                                 done(ok);
                         });
        engineView.printToPdf(path, layout, ranges);
    });
}

bool IsBrowserPrintRunning()
{
    return g_printing;
}
