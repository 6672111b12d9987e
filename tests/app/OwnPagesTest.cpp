// Which addresses are the program's own pages: by where the file lies, what wrote it and which
// map is current; links, "..", FIFOs and folders named like own pages are not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/OwnPages.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapPageRecord.h"
#include "maps/SiteMap.h"
#include "maps/XmlMapStyle.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEngine.h"
#include "support/SettingsSandbox.h"

namespace fs = std::filesystem;

namespace {

class OwnPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateGlobalPrefs();
        m_temp = GetProcessTempFolder();
        m_install = GetGlobalPrefs().installFolder;
        m_data = GetGlobalPrefs().dataFolder;
        m_home = (m_sandbox.Dir().Path() / "home").string() + "/";
    }
    void TearDown() override
    {
        CSiteMap::SetCurrentMap(nullptr);
        SetOwnPagePolicy({});
        RemoveProcessTempFolder();
        DestroyGlobalPrefs();
    }

    static std::string Write(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "<html></html>";
        return path;
    }
    static std::string Url(const std::string& path) { return CreateFileUrl(path); }

    // A map of the style made current, its pages in the folder layout at folder + "doc".
    static CSiteMap& CurrentMap(std::unique_ptr<CMapStyle> style, const std::string& folder)
    {
        CSiteMap::SetCurrentMap(CreateSiteMap(std::move(style)));
        CSiteMap& map = *CSiteMap::GetCurrentMap();
        map.SetPaths(folder + "doc", true);
        return map;
    }

    SettingsSandbox m_sandbox;
    std::string m_temp;
    std::string m_install;
    std::string m_data;
    std::string m_home;
};

TEST_F(OwnPagesTest, PagesByPlace)
{
    const std::string wendle = Write(m_temp + "Wendlescope/Map1.htm");
    const std::string view = Write(m_temp + "0123456789abcdef.view.htm");
    const std::string tasks = Write(m_temp + "tasks.htm");
    const std::string welcome = Write(m_install + "Help/App/welcome.htm");
    const std::string data = Write(m_data + "Templates/mine.htm");
    const std::string copy = Write(m_temp + "page12.htm");
    const std::string feed = Write(m_temp + "Feeds/feed1.htm");
    const std::string deepView = Write(m_temp + "Feeds/0123456789abcdef.view.htm");
    const std::string elsewhere = Write(m_home + "page.htm");
    Write(m_install + "Help/inner/x.htm");
    fs::create_directory_symlink(m_home, m_install + "Help/out");
    fs::create_directories(m_install + "Help/folder.htm");
    ASSERT_EQ(::mkfifo((m_install + "Help/fifo.htm").c_str(), 0600), 0);
    const std::string welcomeUrl = Url(welcome);

    struct Case {
        std::string url;
        bool own;
    };
    const Case cases[] = {
        {Url(wendle) + "?x#y", true},
        {Url(view), true},
        {Url(tasks), true},
        {welcomeUrl, true},
        {Url(data), true},
        {"FILE:" + welcomeUrl.substr(5), true},
        {"file://localhost" + welcomeUrl.substr(7), true},
        {"http://127.0.0.1:8080/", false},
        {"https://127.0.0.1/Help/App/welcome.htm", false},
        {Url(copy), false},
        {Url(feed), false},
        {Url(deepView), false},
        {Url(elsewhere), false},
        {Url(m_install + "Help/inner/../../../home/page.htm"), false},
        {Url(m_install + "Help/inner/") + "%2e%2e/%2e%2e/../home/page.htm", false},
        {Url(m_install + "Help/out/page.htm"), false},
        {"file://host" + welcomeUrl.substr(7), false},
        {Url(m_install + "Help/missing.htm"), false},
        {Url(m_install + "Help/folder.htm"), false},
        {Url(m_install + "Help/fifo.htm"), false},
        {"data:text/html,<p>x</p>", false},
        {"about:blank", false},
        {"javascript:external.CheckSite('x')", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOwnPageUrl(c.url), c.own) << c.url;

    // The browser layer asks only the installed policy.
    EXPECT_FALSE(IsOwnPage(welcomeUrl));
    SetOwnPagePolicy(IsOwnPageUrl);
    EXPECT_TRUE(IsOwnPage(welcomeUrl));
    EXPECT_FALSE(IsOwnPage(Url(elsewhere)));
}

TEST_F(OwnPagesTest, PagesByTheMapThatWroteThem)
{
    const std::string folder = m_home + "checks/";
    fs::create_directories(folder);

    // A document opened in this run: its pages lie there, but this run did not write them.
    CSiteMap& opened = CurrentMap(std::make_unique<CErrMapStyle>(), folder);
    const std::string page = Write(opened.GetPagePath());
    const std::string category = Write(fs::path(page).replace_filename("map.ACC.htm").string());
    EXPECT_FALSE(IsOwnPageUrl(Url(page)));

    // Once this run saved it, its written pages are own, another file in its folder is not.
    RecordMapPage(opened, page);
    RecordMapPage(opened, category);
    const std::string unwritten = Write(fs::path(page).replace_filename("other.htm").string());
    EXPECT_TRUE(IsOwnPageUrl(Url(page)));
    EXPECT_TRUE(IsOwnPageUrl(Url(category) + "#top"));
    EXPECT_FALSE(IsOwnPageUrl(Url(unwritten)));

    // Another document becomes current: the old folder is no longer own.
    CSiteMap& next = CurrentMap(std::make_unique<CErrMapStyle>(), m_home + "second-");
    EXPECT_FALSE(IsOwnPageUrl(Url(page)));
    EXPECT_FALSE(IsOwnPageUrl(Url(category)));

    // A template's map: its page and its copies are never own, wherever they lie.
    CSiteMap& xsl = CurrentMap(std::make_unique<CXmlMapStyle>(), folder + "xsl-");
    const std::string xslPage = Write(xsl.GetPagePath());
    const std::string xslCopy = Write(m_temp + "Wendlescope/Map2.htm");
    RecordMapPage(xsl, xslPage);
    RecordMapPage(xsl, xslCopy);
    EXPECT_FALSE(IsOwnPageUrl(Url(xslPage)));
    EXPECT_FALSE(IsOwnPageUrl(Url(xslCopy)));
    EXPECT_TRUE(IsOwnPageUrl(Url(Write(m_temp + "Wendlescope/Map3.htm"))));
    (void)next;
}

} // namespace
