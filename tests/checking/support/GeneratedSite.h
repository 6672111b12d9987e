// The generated site (GeneratedPages.h) as a check in the process web: its files in a folder,
// every page entered into the web (the first as start page, the others linked from it) with a
// successful HTML answer recorded, and a browser object that names those files as the pages'
// downloads and answers fetches from them. For benchmarks and tests that build models of many
// realistic pages without a server.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "GeneratedPages.h"
#include "crawl/BrowserControl.h"

class CPage;

namespace checking_test {

class GeneratedSiteBrowser : public CBrowserControl {
public:
    // Pages are at http://host/<name> and their files at folder/<name>.
    GeneratedSiteBrowser(std::string host, std::string folder) : m_host(std::move(host)), m_folder(std::move(folder)) {}

    std::string Url(const std::string& name) const { return "http://" + m_host + "/" + name; }

    bool Init() override { return true; }
    CPageHeaders& LoadPage(CPageHeaders& out, CPage&, uint32_t) override { return out; }
    // 200 text/html with the file's length for a page of the folder, else 404.
    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override;
    CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view) override;
    void HighlightElement(const CLink&) override {}
    void Refresh() override {}
    std::string GetCurrentTitle() override { return {}; }
    std::string GetCurrentURL() override { return {}; }
    std::string GetPageFileName(const CPage& page) override;
    void WaitLoaded() override {}
    void* GetBrowserWindow() override { return nullptr; }

private:
    std::string m_host;
    std::string m_folder;
};

// Writes the pages into the browser's folder and enters them into the process web (which must
// exist, with the global settings) as a check of the main site; the pages in generated order.
std::vector<CPage*> EnterGeneratedSite(const std::vector<GeneratedPage>& pages, GeneratedSiteBrowser& browser,
                                       const std::string& folder);

} // namespace checking_test
