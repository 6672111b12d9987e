// The visible view over the web engine: a QWebEngineView with the program's own page in an
// off-the-record profile of its own (memory cache, nothing under the user's home).
#pragma once

#include <QPointer>
#include <QWebEngineView>

#include <memory>

#include "engines/browser/EngineDocument.h"
#include "engines/browser/ExternalBridge.h"
#include "platform/browser/BrowserEngine.h"

class CWebPage;
class QWebEngineProfile;

class CWebEngineView final : public CEngineDocument<IBrowserView> {
public:
    CWebEngineView();
    ~CWebEngineView() override;

    void SetEvents(IBrowserViewEvents* events) override;
    bool NavigateUrl(std::string_view address, uint32_t flags) override;
    int GetDocumentComplete() const override { return m_documentComplete; }
    bool LoadFailed() const override { return m_loadFailed; }
    bool IsBusy() const override { return m_busy; }
    std::string CurrentUrl() const override;
    std::string CurrentTitle() const override { return m_title; }
    void Refresh() override;
    void Back() override;
    void Forward() override;
    void Home(std::string_view homeAddress) override;
    void Stop() override;
    int GetZoomPercent() const override;
    void SetZoomPercent(int percent) override;
    bool CanGoBack() const override;
    bool CanGoForward() const override;
    void ReloadBypassingCache() override;
    std::optional<BrowserZoomRange> GetZoomRange() const override;
    void Focus() override;
    void RepaintNow() override;
    std::optional<BrowserDocumentFacts> GetDocumentFacts() override;
    std::vector<BrowserLinkElement> GetLinkCollection() override;
    std::vector<std::string> GetAnchorHrefs() override;
    std::optional<BrowserRect> FocusLinkElement(size_t index) override;
    void FlashRect(const BrowserRect& screenRect, int durationMs) override;
    std::optional<BrowserImage> Grab() override;
    void ClearCache() override;
    void* Widget() override { return m_view.data(); }
    void SetScriptInterface(IScriptInterface* script) override;

private:
    QWebEnginePage* DocumentPage() const override;
    // The main frame's load ended in any way: the flag first, then the events.
    void EndLoad(bool ok);
    void ReapplyZoom();

    std::unique_ptr<QWebEngineProfile> m_profile;
    QPointer<CWebPage> m_page;
    QPointer<QWebEngineView> m_view;
    // window.external of own pages; it goes by deleteLater (a member may be under way).
    QPointer<CExternalBridge> m_bridge;
    int m_documentComplete = 0;
    bool m_loadFailed = false;
    bool m_busy = false;
    bool m_clearHistoryOnLoad = false;
    // A main-frame load is under way (its DownloadBegin was sent).
    bool m_loading = false;
    // Counts the main frame's load starts.
    uint64_t m_loadSequence = 0;
    // The zoom set through SetZoomPercent; the engine's own per-host zoom never replaces it.
    int m_zoomPercent = 100;
    IBrowserViewEvents* m_events = nullptr;
    std::string m_title;
};
