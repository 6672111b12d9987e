// CWebPage: the program's own web page, used by every view and by the hidden renderer. In quiet
// mode (while a check runs, and always in the renderer) nothing waits for a person: script
// dialogs answer at once, new windows and file choosers give nothing. Always, whatever the mode:
// permissions are denied, no credentials or client certificate are given, and certificate
// errors are rejected without a dialog.
#pragma once

#include <QPointer>
#include <QWebEnginePage>

#include "engines/browser/ExternalBridge.h"

class IBrowserViewEvents;

class CWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // alwaysQuiet: the renderer's pages, quiet whatever the process-wide flag says.
    CWebPage(QWebEngineProfile* profile, QObject* parent, bool alwaysQuiet);

    bool IsQuiet() const;
    // Quiet, or a check running: nothing of a crawled page may reach the desktop.
    bool IsUnattended() const;

    // Asked about every navigation (borrowed; null: none).
    void SetEvents(IBrowserViewEvents* events) { m_events = events; }

    // The visible view's window.external (borrowed; null: none): switched for every main-frame
    // navigation that goes ahead, and asked about every frame's.
    void SetExternalBridge(CExternalBridge* bridge) { m_bridge = bridge; }

    // A page that never hands a new window's address on (to the new-window hook), attended or not.
    void RefuseNewWindows() { m_refuseNewWindows = true; }

    // How many dialogs, windows and file choosers were suppressed (for tests and the log).
    int SuppressedCount() const { return m_suppressed; }

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // Script errors are logged (one bounded line each), nothing is ever shown.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    void NoteSuppressed(const char* what);

    IBrowserViewEvents* m_events = nullptr;
    QPointer<CExternalBridge> m_bridge;
    bool m_alwaysQuiet;
    bool m_refuseNewWindows = false;
    int m_suppressed = 0;
};
