// A browser engine without an engine for the tests of the thumbnail service and its callers: its
// renderers record what they are asked, in order, and load and snap as the test scripts them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/BrowserEngine.h"
#include "platform/browser/HtmlFormView.h"

namespace browser_test {

struct FakeRendererScript {
    bool makesRenderers = true;
    BrowserLoadOutcome outcome = BrowserLoadOutcome::Complete;
    // What Snap gives; the default is a white page of the render size.
    std::optional<BrowserImage> image = BrowserImage{1024, 768, std::vector<uint32_t>(1024 * 768, 0xFFFFFFFFu)};
    // "create <agent>", "agent <agent>", "load <address> <width>x<height> <timeout>", "snap".
    std::vector<std::string> calls;
    // Makes the visible views (a window's web pane); none without it.
    std::function<std::unique_ptr<IBrowserView>()> makeView;
};

class FakeRenderer final : public IBrowserRenderer {
public:
    explicit FakeRenderer(std::shared_ptr<FakeRendererScript> script) : m_script(std::move(script)) {}

    std::optional<std::string> RunScriptSync(std::string_view, int) override { return std::nullopt; }
    void ScrollTo(int, int) override {}
    std::optional<BrowserRect> GetScrollPosition() override { return std::nullopt; }
    bool AppendHtml(std::string_view) override { return false; }
    std::optional<BrowserRect> MeasureDocument() override { return std::nullopt; }
    void SetUserAgent(std::string_view userAgent) override
    {
        m_script->calls.push_back("agent " + std::string(userAgent));
    }
    BrowserLoadOutcome Load(std::string_view address, int width, int height, int timeoutMs) override
    {
        m_script->calls.push_back("load " + std::string(address) + " " + std::to_string(width) + "x" +
                                  std::to_string(height) + " " + std::to_string(timeoutMs));
        return m_script->outcome;
    }
    std::optional<BrowserImage> Snap() override
    {
        m_script->calls.push_back("snap");
        return m_script->image;
    }

private:
    std::shared_ptr<FakeRendererScript> m_script;
};

class FakeBrowserEngine final : public IBrowserEngine {
public:
    explicit FakeBrowserEngine(std::shared_ptr<FakeRendererScript> script) : m_script(std::move(script)) {}

    bool IsNull() const override { return false; }
    std::unique_ptr<IBrowserView> CreateView() override { return m_script->makeView ? m_script->makeView() : nullptr; }
    std::unique_ptr<IBrowserRenderer> CreateRenderer(std::string_view userAgent) override
    {
        m_script->calls.push_back("create " + std::string(userAgent));
        if (!m_script->makesRenderers)
            return nullptr;
        return std::make_unique<FakeRenderer>(m_script);
    }
    // The form view needs the engine.
    std::unique_ptr<IHtmlFormView> CreateFormView() override { return nullptr; }

private:
    std::shared_ptr<FakeRendererScript> m_script;
};

// Installs a fake engine for a scope; the null engine applies afterwards. Renderers made from it
// must go before the scope ends.
class ScopedFakeEngine {
public:
    ScopedFakeEngine() : m_script(std::make_shared<FakeRendererScript>())
    {
        InstallBrowserEngine(std::make_unique<FakeBrowserEngine>(m_script));
    }
    ~ScopedFakeEngine() { ShutdownBrowserEngine(); }
    ScopedFakeEngine(const ScopedFakeEngine&) = delete;
    ScopedFakeEngine& operator=(const ScopedFakeEngine&) = delete;

    FakeRendererScript& Script() { return *m_script; }

private:
    std::shared_ptr<FakeRendererScript> m_script;
};

} // namespace browser_test
