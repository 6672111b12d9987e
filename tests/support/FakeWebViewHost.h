// The main window as the web view's browser sees it: what it was told, recorded.
#pragma once

#include <string>
#include <vector>

#include "app/window/WebBrowserAdaptor.h"

// addresses and statusTexts keep every value in call order, while windowTitle keeps only the last;
// HasMainFrame always answers true.
class FakeWebViewHost : public IWebViewHost {
public:
    std::vector<std::string> addresses;
    std::vector<std::string> statusTexts;
    std::string windowTitle;
    bool watched = false;
    bool refreshPending = false;
    int regenerations = 0;

    void SetAddressText(const std::string& text) override { addresses.push_back(text); }
    void SetWindowTitleText(const std::string& title) override { windowTitle = title; }
    void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
    bool HasMainFrame() const override { return true; }
    void SetWatchedView(bool watch) override { watched = watch; }
    bool IsRefreshPending() const override { return refreshPending; }
    // Each call is counted and clears refreshPending, so IsRefreshPending reads false until the
    // test sets it again.
    void RegenerateMap() override
    {
        ++regenerations;
        refreshPending = false;
    }
};
