// The document operations that the visible view and the hidden renderer share, over the page
// each of them holds.
#pragma once

#include <QWebEnginePage>

#include "engines/browser/DocumentQueries.h"
#include "engines/browser/EngineWaits.h"

template <class Interface> class CEngineDocument : public Interface {
public:
    std::optional<std::string> RunScriptSync(std::string_view js, int timeoutMs) override
    {
        return RunScriptOnPage(DocumentPage(), js, timeoutMs);
    }
    void ScrollTo(int x, int y) override { ScrollDocumentTo(DocumentPage(), x, y); }
    std::optional<BrowserRect> GetScrollPosition() override { return QueryScrollPosition(DocumentPage()); }
    bool AppendHtml(std::string_view html) override { return AppendHtmlToBody(DocumentPage(), html); }
    std::optional<BrowserRect> MeasureDocument() override { return MeasureDocumentExtent(DocumentPage()); }

protected:
    // Null once the page is gone.
    virtual QWebEnginePage* DocumentPage() const = 0;
};
