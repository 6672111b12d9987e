// qdialogs draws every dialog into a temporary folder (the sheets over the fixture site's check):
// each picture exists, has the size it reports, and is a drawing rather than one flat colour.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/CommandOutput.h"
#include "support/TempDir.h"

namespace {

// Counts distinct colours over every second pixel in each direction, a quarter of the picture: a
// 200x100 picture gives 100x50 = 5000 samples.
size_t Colours(const QImage& picture)
{
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    return colours.size();
}

TEST(Qdialogs, DrawsEveryDialog)
{
    TempDir dir;
    int status = -1;
    // stderr is folded into the output so that a failing run's messages appear in the assertion.
    const std::string output = CommandOutput(std::string(QV_QDIALOGS) + " --png " + (dir / "shots") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    // "name.png WxH" per picture.
    std::map<std::string, QSize> reported;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // %63s leaves room for the terminator in name[64]; lines that do not yield all three
        // fields are skipped.
        char name[64] = {};
        int width = 0;
        int height = 0;
        if (std::sscanf(line.c_str(), "%63s %dx%d", name, &width, &height) == 3)
            reported[name] = QSize(width, height);
    }
    for (const char* file : {"wizard.png", "editname.png", "findpage.png", "location.png", "problems.png", "export.png",
                             "saveas.png", "balloon.png", "balloon-title.png", "options-reports.png",
                             "options-blocks.png", "options-links.png", "options-domains.png", "options-advanced.png",
                             "options-tools.png", "siteprops.png", "siteprops-issues.png", "pageprops.png", "publish.png",
                             "publish-site.png", "task-schedule.png", "task-publish.png", "page-setup.png"}) {
        SCOPED_TRACE(file);
        // Each expected picture must be among those the tool reported.
        ASSERT_EQ(reported.count(file), 1u) << output;
        const QImage picture(QString::fromStdString((dir / "shots") + "/" + file));
        ASSERT_FALSE(picture.isNull());
        // The file on disk must have the size the tool printed for it.
        EXPECT_EQ(picture.size(), reported[file]);
        EXPECT_GE(picture.width(), 100);
        EXPECT_GE(picture.height(), 60);
        // More than one colour means a drawing rather than a flat fill.
        EXPECT_GT(Colours(picture), 1u);
    }

    // One by name; an unknown name is refused with the list.
    const std::string one = CommandOutput(std::string(QV_QDIALOGS) + " --png " + (dir / "one") + " editname", &status);
    EXPECT_EQ(status, 0);
    // A prefix test: the output must begin with the editname line.
    EXPECT_EQ(one.rfind("editname.png ", 0), 0u) << one;
    const std::string wrong =
        CommandOutput(std::string(QV_QDIALOGS) + " --png " + (dir / "x") + " nothing 2>&1", &status);
    // An unknown name makes the tool exit with status 1.
    EXPECT_EQ(status, 1);
    EXPECT_NE(wrong.find("no dialog \"nothing\""), std::string::npos) << wrong;
}

} // namespace
