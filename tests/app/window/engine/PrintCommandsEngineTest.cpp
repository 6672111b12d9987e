// The print commands in the window with the web engine, as a person runs them through qshot: Print
// into a PDF file chosen in the print dialog (over an older file), and Print Preview over the
// dashboard, closed by the window's close, which keeps the window.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <string>

#include "support/CommandOutput.h"
#include "support/FileBytes.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

TEST(PrintCommandsEngine, PrintToAPdfFileAndThePreviewClosedByTheWindowsClose)
{
    SettingsSandbox sandbox;
    ScopedEnv home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER);
    ScopedEnv tz("TZ", "UTC");
    TempDir dir;
    const std::string pdf = dir.Write("out.pdf", "an older file");
    const std::string preview = dir / "preview.png";
    int status = -1;
    const std::string output = CommandOutput(std::string(QV_QSHOT) + " --check-fixture --print-pdf " + pdf +
                                                 " --print-preview " + preview + " 2>&1",
                                             &status);
    ASSERT_EQ(status, 0) << output;
    // The dashboard as a vector PDF that replaced the older file.
    EXPECT_NE(output.find("[printed] " + pdf + "\n"), std::string::npos) << output;
    const std::string bytes = ReadFileBytes(pdf);
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u) << bytes.substr(0, 40);
    const std::string text = CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null", &status);
    EXPECT_NE(text.find("Pages checked"), std::string::npos) << text.substr(0, 400);
    // The preview painted at least one page and the window's close closed it alone.
    EXPECT_NE(output.find("[preview] pages "), std::string::npos) << output;
    EXPECT_EQ(output.find("[preview] pages 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("[preview] closed, window stays\n"), std::string::npos) << output;
    EXPECT_EQ(QImage(QString::fromStdString(preview)).size(), QSize(1024, 768)) << output;
}
