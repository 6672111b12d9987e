// Where the program's own pages are shown from, with the whole program over the web engine: a
// check's dashboard from the private temporary folder, a saved check's from its map folder,
// without a copy anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"
#include "support/engine/EngineTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "app/window/MainFrame.h"
#include "app/window/MapWebView.h"
#include "app/window/WindowLayer.h"
#include "crawl/Link.h"
#include "engines/browser/WebEngineBrowser.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "foundation/Error.h"
#include "maps/SiteMap.h"
#include "platform/XmlLayer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLoadMs = 60000;

// Every file below folder with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFileBytes(entry.path().string());
    return files;
}

std::string LocalAddress(const std::string& path)
{
    return CLink(LinkLocalFile, path, nullptr).GetAbsoluteUrl().str();
}

TEST(OwnPages, ACheckShowsFromTheTemporaryFolderASavedOneFromItsMapFolder)
{
    SettingsSandbox sandbox;
    ScopedEnv home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER);
    TempDir saved;
    InitXmlLayer();
    InstallMainWindowLayer();
    // A report fails the test instead of waiting for a person.
    std::vector<std::string> reports;
    SetMessageBoxHook([&reports](const std::string& text, unsigned) {
        reports.push_back(text);
        return 1;
    });
    // The engine is the test program's own (installed once for the program).
    const char* argv[] = {"quorvale", nullptr};
    auto app = std::make_unique<CKelvorApp>(1, const_cast<char**>(argv),
                                            AppEngineServices{[] { return true; }, [] {}, GetWebEngineVersion});
    LogCapture log;
    ASSERT_TRUE(app->InitInstance()) << log.Read();
    auto* frame = dynamic_cast<CMainFrame*>(app->GetMainWindow());
    ASSERT_NE(frame, nullptr);
    IBrowserView* view = frame->View();
    ASSERT_NE(view, nullptr);
    auto loaded = [view](const std::string& part) {
        return PumpUntil([&] {
            return view->GetDocumentComplete() == 1 && view->CurrentUrl().find(part) != std::string::npos;
        }, kLoadMs);
    };

    // The check's dashboard, from the private temporary folder.
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/",
                    LoopbackResponse::Html("<html><head><title>Home</title></head><body><a href='a.html'>a</a>"
                                           "<a href='gone.html'>gone</a><img src='missing.png'></body></html>"));
    server.SetRoute(LoopbackServer::kDefaultHost, "/a.html",
                    LoopbackResponse::Html("<html><head><title>A</title></head><body><a href='/'>home</a></body></html>"));
    CMapDoc* document = GetMapDoc();
    ASSERT_NE(document, nullptr);
    const std::string start = server.Url("127.0.0.1", "/");
    ASSERT_EQ(document->Build(start.c_str(), 4), 1);
    ASSERT_TRUE(loaded("/Wendlescope/")) << view->CurrentUrl();
    EXPECT_EQ(view->CurrentUrl().rfind(LocalAddress(GetProcessTempFolder()), 0), 0u) << view->CurrentUrl();

    // Saved, away to a web page, Back to Map: the document's own map page in its map folder.
    const std::string path = saved / "site.qchk";
    ASSERT_TRUE(document->OnSaveDocument(path));
    CSiteMap* map = CSiteMap::GetCurrentMap();
    ASSERT_NE(map, nullptr);
    const std::string mapPage = map->GetPagePath();
    EXPECT_EQ(mapPage.rfind(saved.Path().string(), 0), 0u) << mapPage;
    const std::string away = server.Url("127.0.0.1", "/a.html");
    frame->WebView()->Browser().NavigateUtf8(away);
    ASSERT_TRUE(loaded(away));
    EXPECT_FALSE(CMapDoc::IsMapShown());
    frame->RefreshCommands();
    const std::optional<CommandState> backToMap = frame->Registry().Evaluate(kCmdBackToMap, frame->TakeSnapshot());
    ASSERT_TRUE(backToMap && backToMap->enabled);
    ASSERT_TRUE(frame->Registry().Execute(kCmdBackToMap));
    ASSERT_TRUE(loaded(LocalAddress(mapPage))) << view->CurrentUrl();
    EXPECT_TRUE(CMapDoc::IsMapShown());

    // Opened again: shown where it lies; nothing in its folder changes.
    const std::map<std::string, std::string> before = FolderBytes(saved.Path());
    frame->WebView()->Browser().NavigateUtf8(away);
    ASSERT_TRUE(loaded(away));
    ASSERT_TRUE(document->OnOpenDocument(path));
    ASSERT_TRUE(loaded(LocalAddress(CSiteMap::GetCurrentMap()->GetPagePath()))) << view->CurrentUrl();
    EXPECT_EQ(view->CurrentUrl().rfind(LocalAddress(saved.Path().string()), 0), 0u) << view->CurrentUrl();
    EXPECT_TRUE(FolderBytes(saved.Path()) == before);

    EXPECT_TRUE(reports.empty()) << reports.front();

    app->DestroyMainWindow();
    app->ExitInstance();
    RemoveMainWindowLayer();
    SetMessageBoxHook(nullptr);
    TermXmlLayer();
}

} // namespace
