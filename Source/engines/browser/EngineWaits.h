// The nested waits of the web engine: a bounded event loop that a stop or exit ends, scripts run
// synchronously, and the settle wait before a grab.
#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/browser/BrowserEngine.h"

// A text of the engine in UTF-8; a lone surrogate becomes U+FFFD (Qt would write '?').
std::string EngineText(const QString& text);

// Dispatches events until done() is true, timeoutMs has passed (-1: no limit), a stop or exit is
// requested, or guard (when given) went away. done() is asked every 20 ms. True when done()
// ended it, which it never does once the guard went.
class CEngineWait {
public:
    explicit CEngineWait(std::function<bool()> done);
    bool Run(int timeoutMs, const QObject* guard = nullptr);

private:
    std::function<bool()> m_done;
};

// runJavaScript in the application's script world, waited for; the JSON text the script gave
// (as a string), or nothing.
std::optional<std::string> RunScriptOnPage(QWebEnginePage* page, std::string_view js, int timeoutMs);

// The widget's picture in logical pixels after the settle wait: at least 500 ms, then a grab
// every 100 ms until two agree, at most 2 s in all. Nothing after a stop or when the widget went.
std::optional<BrowserImage> SettleAndGrab(QWidget* widget);

// A grab of the widget now, in logical pixels.
BrowserImage GrabWidget(QWidget* widget);
