// The real fetcher without a visible browser: the display slots do nothing. Used by the crawl
// tests on the real backend and by the crawl benchmark.
#pragma once

#include <string>

#include "crawl/BrowserControl.h"

class HeadlessFetcher : public CBrowserControl {
public:
    CPageHeaders& LoadPage(CPageHeaders& out, CPage&, uint32_t) override { return out; }
    void HighlightElement(const CLink&) override {}
    void Refresh() override {}
    std::string GetCurrentTitle() override { return {}; }
    std::string GetCurrentURL() override { return {}; }
    void WaitLoaded() override {}
    void* GetBrowserWindow() override { return nullptr; }
};
