// The document's commands in the window with the web engine, as a person runs them through qshot:
// the fixture site's address typed, Check Entire Site, Save As through its dialog, Recheck Page on
// a page's annotated source, Export through its dialog and Publish to a file:// site chosen in the
// Publish to Web dialog.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/CommandOutput.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The files under a folder, by their paths relative to it.
std::set<std::string> RelativeFiles(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file())
            files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

TEST(DocCommandsEngine, TypeCheckSaveAsExportAndPublish)
{
    SettingsSandbox sandbox;
    ScopedEnv home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER);
    TempDir dir;
    const std::string shot = dir / "commands.png";
    int status = -1;
    const std::string output =
        CommandOutput(std::string(QV_QSHOT) + " --commands " + dir.Path().string() + " " + shot + " 2>&1", &status);
    ASSERT_EQ(status, 0) << output;
    // The document where Save As put it, with its map folder; the window's document is it.
    const std::string document = dir / "site.qchk";
    EXPECT_NE(output.find("[saved] " + document + "\n"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_regular_file(document));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / "site" / "map.htm"));
    EXPECT_NE(output.find("[document] site\n"), std::string::npos) << output;
    // Recheck Page is offered on a page's annotated source after the check, and runs there.
    EXPECT_NE(output.find("[recheck] enabled http://www.qtest.localhost:"), std::string::npos) << output;
    // The issues of the check through the export template, a CSV with the fixture's pages.
    const std::string csv = ReadFile(dir / "issues.csv");
    EXPECT_NE(output.find("[exported] " + (dir / "issues.csv")), std::string::npos) << output;
    EXPECT_NE(csv.find("www.qtest.localhost"), std::string::npos) << csv.substr(0, 400);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "issues.csv.tmp.xml"));
    // The view shows the export's folder afterwards.
    EXPECT_NE(output.find("view file://" + dir.Path().string() + "/"), std::string::npos) << output;
    // Published through the Publish to Web dialog to a file:// site: the map folder's files, the
    // map page byte for byte.
    EXPECT_NE(output.find("[published] " + (dir / "published") + "\n"), std::string::npos) << output;
    const std::string savedMap = ReadFile((dir.Path() / "site" / "map.htm").string());
    EXPECT_FALSE(savedMap.empty());
    EXPECT_EQ(ReadFile((dir.Path() / "published" / "map.htm").string()), savedMap);
    EXPECT_EQ(RelativeFiles(dir.Path() / "published"), RelativeFiles(dir.Path() / "site"));
    for (const char* picture : {"commands.png", "commands-saveas.png", "commands-export.png"}) {
        QImage image(QString::fromStdString(dir / picture));
        EXPECT_EQ(image.size(), QSize(1024, 768)) << picture;
    }
}

} // namespace
