// The hidden renderer over the web engine: a view that is shown but never on screen (a view that
// was never shown grabs blank), scripts off, images on, in an always-quiet page.
#pragma once

#include <QPointer>
#include <QWebEngineView>

#include <memory>

#include "platform/browser/BrowserEngine.h"
#include "platform/browser/webengine/EngineDocument.h"

class CWebPage;
class QWebEngineProfile;

class CWebEngineRenderer final : public CEngineDocument<IBrowserRenderer> {
public:
    explicit CWebEngineRenderer(std::string_view userAgent);
    ~CWebEngineRenderer() override;

    bool Load(std::string_view address, int width, int height, int timeoutMs) override;
    std::optional<BrowserImage> Snap() override;

private:
    QWebEnginePage* DocumentPage() const override;

    std::unique_ptr<QWebEngineProfile> m_profile;
    QPointer<CWebPage> m_page;
    QPointer<QWebEngineView> m_view;
    bool m_loadEnded = false;
    bool m_loadOk = false;
    bool m_stopped = false;
};
