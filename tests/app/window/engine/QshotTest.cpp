// The main window with the web engine, as qshot pictures it: the welcome page, the busy dialog, a
// menu and the dashboard of a check that qcheck saved. The pictures stay in the test's folder
// for a person to open when the test is run by hand with QV_KEEP_SHOTS set.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <set>
#include <string>

#include "support/CommandOutput.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

// How many colours the web pane's area shows (below the menu bar, above the status bar).
size_t ColoursOfTheWebArea(const QImage& picture)
{
    std::set<QRgb> colours;
    for (int y = 40; y < picture.height() - 40; y += 3)
        for (int x = 10; x < picture.width() - 10; x += 3)
            colours.insert(picture.pixel(x, y));
    return colours.size();
}

// The share of sampled pixels that differ between two pictures of one size.
double Difference(const QImage& a, const QImage& b, const QRect& area)
{
    int differ = 0;
    int total = 0;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2, ++total)
            differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return total == 0 ? 0 : static_cast<double>(differ) / total;
}

// The rest of the first output line that starts with prefix; "" without one.
std::string LineAfter(const std::string& output, const std::string& prefix)
{
    size_t at = output.rfind(prefix, 0) == 0 ? 0 : output.find("\n" + prefix);
    if (at == std::string::npos)
        return {};
    at += (at == 0 && output.rfind(prefix, 0) == 0) ? prefix.size() : prefix.size() + 1;
    return output.substr(at, output.find('\n', at) - at);
}

class QshotEngine : public ::testing::Test {
protected:
    QshotEngine() : m_home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER) {}
    ~QshotEngine() override
    {
        if (std::getenv("QV_KEEP_SHOTS") != nullptr)
            std::printf("pictures in %s (removed)\n", m_dir.Path().c_str());
    }

    std::string Run(const std::string& command, int* status)
    {
        return CommandOutput(command + " 2>&1", status);
    }

    SettingsSandbox m_sandbox;
    ScopedEnv m_home;
    TempDir m_dir;
};

TEST_F(QshotEngine, WelcomePageBusyDialogAndMenu)
{
    int status = -1;
    const std::string shot = m_dir / "shot.png";
    std::string output = Run(std::string(QV_QSHOT) + " --busy 40 --menu File " + shot, &status);
    ASSERT_EQ(status, 0) << output;
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(picture), 8u) << "the welcome page, not one colour";

    QImage busy(QString::fromStdString(m_dir / "shot-busy.png"));
    ASSERT_EQ(busy.size(), picture.size());
    // The dialog sits in the middle of the window, the statistics in the status bar.
    EXPECT_GT(Difference(picture, busy, QRect(400, 340, 224, 80)), 0.3);
    EXPECT_GT(Difference(picture, busy, QRect(560, 745, 440, 20)), 0.05);

    QImage menu(QString::fromStdString(m_dir / "shot-menu.png"));
    ASSERT_EQ(menu.size(), picture.size());
    EXPECT_GT(Difference(picture, menu, QRect(8, 24, 190, 250)), 0.05) << "the File menu open";

    EXPECT_NE(Run(std::string(QV_QSHOT) + " --menu Nothing " + (m_dir / "x.png"), &status).find("no menu"),
              std::string::npos);
    EXPECT_EQ(status, 1);
}

TEST_F(QshotEngine, TheDashboardOfASavedCheck)
{
    const std::string page = m_dir.Write("site/index.htm",
                                          "<html><head><title>Home</title></head><body><a href=\"a.htm\">a</a>"
                                          "<img src=\"missing.png\"></body></html>");
    m_dir.Write("site/a.htm", "<html><head><title>A</title></head><body><a href=\"gone.htm\">gone</a></body></html>");
    int status = -1;
    std::string output = Run(std::string(QV_QCHECK) + " file://" + page + " " + (m_dir / "site.qchk"), &status);
    ASSERT_EQ(status, 0) << output;

    const std::string welcome = m_dir / "welcome.png";
    const std::string dashboard = m_dir / "dashboard.png";
    output = Run(std::string(QV_QSHOT) + " " + welcome, &status);
    ASSERT_EQ(status, 0) << output;
    output = Run(std::string(QV_QSHOT) + " --open " + (m_dir / "site.qchk") + " " + dashboard, &status);
    ASSERT_EQ(status, 0) << output;
    QImage first(QString::fromStdString(welcome));
    QImage shown(QString::fromStdString(dashboard));
    ASSERT_EQ(shown.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(shown), 8u);
    EXPECT_GT(Difference(first, shown, QRect(10, 40, 1000, 600)), 0.05) << "the dashboard, not the welcome page";
}

// The fixture site checked in the window with the tree pane open, as a person would see it, and
// the Site Properties sheet on its problems over it.
TEST_F(QshotEngine, FixtureCheckWithTheTreePane)
{
    int status = -1;
    const std::string shot = m_dir / "fixture.png";
    const std::string sheet = m_dir / "siteprops-issues.png";
    const std::string output =
        Run(std::string(QV_QSHOT) + " --check-fixture --tree 260 --site-properties 1 " + sheet + " " + shot, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(QImage(QString::fromStdString(sheet)).size(), QSize(1024, 768)) << output;
    QImage picture(QString::fromStdString(shot));
    ASSERT_EQ(picture.size(), QSize(1024, 768));
    // The web pane shows the dashboard; the address box follows the browser to its address.
    const size_t view = output.find("view file://");
    ASSERT_NE(view, std::string::npos) << output;
    EXPECT_NE(output.find(".htm", view), std::string::npos) << output;
    const std::string shownAddress = output.substr(view + 5, output.find('\n', view) - view - 5);
    EXPECT_NE(output.find("address " + shownAddress + "\n"), std::string::npos) << output;
    // The tree column (left, below the bars) is not one colour; nor is the web area beside it.
    std::set<QRgb> tree;
    std::set<QRgb> web;
    for (int y = 120; y < 700; y += 3) {
        for (int x = 5; x < 250; x += 3)
            tree.insert(picture.pixel(x, y));
        for (int x = 300; x < 1000; x += 5)
            web.insert(picture.pixel(x, y));
    }
    EXPECT_GT(tree.size(), 8u);
    EXPECT_GT(web.size(), 8u);
}

// The dashboard zoomed by the zoom commands, and the fixture feed's own page.
TEST_F(QshotEngine, ZoomedDashboardAndFeedPage)
{
    struct Case {
        const char* options;
        const char* shown; // in the view's address
    } cases[] = {
        {"--check-fixture --zoom 150", "file://"},
        {"--feed", "/Feeds/feed1.htm"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string shot = m_dir / "shot.png";
        const std::string output = Run(std::string(QV_QSHOT) + " " + c.options + " " + shot, &status);
        ASSERT_EQ(status, 0) << output;
        QImage picture(QString::fromStdString(shot));
        EXPECT_EQ(picture.size(), QSize(1024, 768)) << c.options;
        EXPECT_GT(ColoursOfTheWebArea(picture), 8u) << c.options;
        const std::string title = LineAfter(output, "title ");
        EXPECT_TRUE(title.size() > 11 && title.substr(title.size() - 11) == " - Quorvale") << output;
        EXPECT_NE(LineAfter(output, "view ").find(c.shown), std::string::npos) << output;
        if (std::string(c.options).find("--zoom") != std::string::npos) {
            EXPECT_EQ(LineAfter(output, "zoom "), "150") << output;
        }
    }
}

} // namespace

// The fixture check's dashboard calling the program through its report script: the first rule's
// menu open over the window, then the first issue location's annotated source, its page's address
// in the title and the address box.
TEST_F(QshotEngine, RuleMenuAndSourceViewFromTheDashboard)
{
    int status = -1;
    const std::string menu = m_dir / "rule-menu.png";
    std::string output = Run(std::string(QV_QSHOT) + " --check-fixture --rule-menu " + menu, &status);
    ASSERT_EQ(status, 0) << output;
    QImage menuPicture(QString::fromStdString(menu));
    ASSERT_EQ(menuPicture.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(menuPicture), 8u);

    const std::string source = m_dir / "view-source.png";
    output = Run(std::string(QV_QSHOT) + " --check-fixture --view-source " + source, &status);
    ASSERT_EQ(status, 0) << output;
    QImage sourcePicture(QString::fromStdString(source));
    ASSERT_EQ(sourcePicture.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(sourcePicture), 8u);
    // The last lines are the source view's: the view's file with the page's address behind it,
    // that address in the title and the box.
    const size_t view = output.rfind("\nview file://");
    ASSERT_NE(view, std::string::npos) << output;
    const std::string shown = output.substr(view + 6, output.find('\n', view + 1) - view - 6);
    const size_t query = shown.find(".view.htm?http");
    ASSERT_NE(query, std::string::npos) << shown;
    const size_t title = output.rfind("\ntitle ", view);
    ASSERT_NE(title, std::string::npos) << output;
    const std::string titleText = output.substr(title + 7, output.find('\n', title + 1) - title - 7);
    EXPECT_EQ(titleText.rfind("http://", 0), 0u) << titleText;
    EXPECT_NE(output.find("\naddress " + titleText + "\n", title), std::string::npos) << output;
}

// Find Page over the fixture check with the tree pane open, Next pressed once: the found page is
// the one selected in the tree.
TEST_F(QshotEngine, FindPageOverTheTreePane)
{
    int status = -1;
    const std::string shot = m_dir / "find-page.png";
    const std::string output =
        Run(std::string(QV_QSHOT) + " --check-fixture --tree 260 --find-page page2 " + shot, &status);
    ASSERT_EQ(status, 0) << output;
    const std::string found = LineAfter(output, "found ");
    EXPECT_NE(found.find("page2"), std::string::npos) << output;
    EXPECT_NE(LineAfter(output, "selected ").find("page2"), std::string::npos) << output;
    QImage picture(QString::fromStdString(shot));
    ASSERT_EQ(picture.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(picture), 8u);
}

// The first first-run tip as a balloon at the address bar.
TEST_F(QshotEngine, FirstRunTipAtTheAddressBar)
{
    int status = -1;
    const std::string shot = m_dir / "tip.png";
    const std::string output = Run(std::string(QV_QSHOT) + " --tip 1 " + shot, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(LineAfter(output, "tip ").find("1) Navigate To Your Site at "), std::string::npos) << output;
    QImage picture(QString::fromStdString(shot));
    ASSERT_EQ(picture.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(picture), 8u);
}

// Choose Rules after the fixture check: the rule options dialog's page pictured over the window.
TEST_F(QshotEngine, RuleOptionsDialogOverTheWindow)
{
    int status = -1;
    const std::string shot = m_dir / "rule-options.png";
    const std::string output = Run(std::string(QV_QSHOT) + " --check-fixture --rule-options " + shot, &status);
    ASSERT_EQ(status, 0) << output;
    QImage picture(QString::fromStdString(shot));
    ASSERT_EQ(picture.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(picture), 8u);
    EXPECT_NE(output.find(shot + " 1024x768"), std::string::npos) << output;
}

// The fixture check saved and scheduled with another check in the stand-in crontab: View
// Schedule's task list pictured with both rows.
TEST_F(QshotEngine, TaskListOfTwoScheduledChecks)
{
    int status = -1;
    const std::string shot = m_dir / "tasks.png";
    const std::string output = Run(std::string(QV_QSHOT) + " --check-fixture --tasks " + shot, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[task] Quorvale - site\n[task] Quorvale - shop\n"), std::string::npos) << output;
    EXPECT_NE(output.find("/tasks.htm\n"), std::string::npos) << output;
    QImage picture(QString::fromStdString(shot));
    ASSERT_EQ(picture.size(), QSize(1024, 768));
    EXPECT_GT(ColoursOfTheWebArea(picture), 8u);
    // Without the check there is nothing to schedule.
    EXPECT_NE(Run(std::string(QV_QSHOT) + " --tasks " + shot, &status).find("usage"), std::string::npos);
    EXPECT_EQ(status, 1);
}
