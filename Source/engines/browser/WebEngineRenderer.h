// The hidden renderer over the web engine: a view that is shown but never on screen (a view that
// was never shown grabs blank), scripts off, images on, in an always-quiet, muted page of its own
// profile, without the engine's error pages.
#pragma once

#include <QPointer>
#include <QString>
#include <QWebEngineView>

#include <memory>

#include "engines/browser/EngineDocument.h"
#include "platform/browser/BrowserEngine.h"

class CWebPage;
class QWebEngineProfile;

class CWebEngineRenderer final : public CEngineDocument<IBrowserRenderer> {
public:
    explicit CWebEngineRenderer(std::string_view userAgent);
    ~CWebEngineRenderer() override;

    void SetUserAgent(std::string_view userAgent) override;
    BrowserLoadOutcome Load(std::string_view address, int width, int height, int timeoutMs) override;
    std::optional<BrowserImage> Snap() override;

private:
    QWebEnginePage* DocumentPage() const override;
    // Waits for the page after load() began.
    BrowserLoadOutcome WaitForPage(int timeoutMs);
    void NoteFailure(const char* why);

    std::unique_ptr<QWebEngineProfile> m_profile;
    QString m_engineAgent;
    QPointer<CWebPage> m_page;
    QPointer<QWebEngineView> m_view;
    // The load events of the empty document and of the page are told apart by this.
    bool m_waitingForBlank = false;
    bool m_loadEnded = false;
    bool m_loadFailed = false;
    // The last load gave something to picture and its render process still runs.
    bool m_canSnap = false;
};
