// The web engine as the browser engine.
#include "engines/browser/WebEngineBrowser.h"

#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <cstdio>

#include "engines/browser/WebEngineFormView.h"
#include "engines/browser/WebEngineRenderer.h"
#include "engines/browser/WebEngineView.h"
#include "foundation/PrefsHooks.h"

namespace {

class CWebEngine final : public IBrowserEngine {
public:
    // False marks a real engine, unlike the null engine that stays when start-up is skipped.
    bool IsNull() const override { return false; }
    std::unique_ptr<IBrowserView> CreateView() override { return std::make_unique<CWebEngineView>(); }
    std::unique_ptr<IBrowserRenderer> CreateRenderer(std::string_view userAgent) override
    {
        return std::make_unique<CWebEngineRenderer>(userAgent);
    }
    std::unique_ptr<IHtmlFormView> CreateFormView() override { return std::make_unique<CWebEngineFormView>(); }
};

} // namespace

bool InstallWebEngineBrowser()
{
    // The disabled check comes first, so no profile is made and the null engine stays.
    if (IsBrowserEngineDisabled())
        return false;
    // The visible view keeps the engine's own agent; the settings name it as the browser's.
    std::string agent = QWebEngineProfile().httpUserAgent().toStdString();
    SetBrowserUserAgentHook([agent] { return agent; });
    InstallBrowserEngine(std::make_unique<CWebEngine>());
    return true;
}

std::optional<DllVersionInfo> GetWebEngineVersion()
{
    DllVersionInfo info;
    const char* text = qWebEngineVersion();
    // At least major and minor must parse; a text with only two parts is accepted.
    if (text == nullptr || std::sscanf(text, "%u.%u.%u", &info.major, &info.minor, &info.build) < 2)
        return std::nullopt;
    return info;
}
