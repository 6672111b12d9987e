// Printing the page the visible view shows, through the web engine's own printing: onto a
// QPrinter (the engine rasterises each page at the printer's resolution and paints it), or into a
// PDF file that the engine writes itself with its text kept as text.
//
// Both calls wait in a local event loop until the engine reports the end or the view goes away;
// no time limit ends them, since the engine uses the printer or the file until it reports (it
// reports every print, also one whose render process ended, which makes the print a failure). One print runs at a time: a call while one runs fails at once.
// A view that is not the web engine's (the null engine has none) fails without writing anything.
// User-interface thread only.
#pragma once

#include <QPageLayout>
#include <QPageRanges>
#include <QString>

class IBrowserView;
class QPrinter;

// Prints the shown page onto printer, which must outlive the call; true when the engine reports
// success.
bool PrintBrowserPage(IBrowserView& view, QPrinter& printer);

// Writes the shown page as a PDF to path with that layout and those pages (empty: all); true when
// the engine reports success.
bool PrintBrowserPageToPdf(IBrowserView& view, const QString& path, const QPageLayout& layout,
                           const QPageRanges& ranges);

// Whether a print of the engine runs now.
bool IsBrowserPrintRunning();
