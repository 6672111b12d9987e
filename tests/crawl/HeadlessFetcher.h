// The real fetcher without a visible browser: the display slots do nothing. Used by the crawl
// and fetcher tests on the real backend and by the benchmarks; tests may open the session with
// their own certificates.
#pragma once

#include <string>

#include "crawl/BrowserControl.h"

class HeadlessFetcher : public CBrowserControl {
public:
    using CBrowserControl::OpenSession;

    CPageHeaders& LoadPage(CPageHeaders& out, CPage&, uint32_t) override { return out; }
    void HighlightElement(const CLink&) override {}
    void Refresh() override {}
    std::string GetCurrentTitle() override { return {}; }
    std::string GetCurrentURL() override { return {}; }
    void WaitLoaded() override {}
    void* GetBrowserWindow() override { return nullptr; }
    bool CanFetchAhead() const override { return true; }
};
