// The print commands on the real dialogs, offscreen, over the fake view: Page Setup stores a
// changed choice in the map's page setup and marks the document modified, Cancel changes nothing;
// Print without the engine keeps the chosen file as it was and reports once; the window's close
// with the preview open closes the preview and keeps the window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QRadioButton>

#include <filesystem>
#include <string>

#include "WindowTestSupport.h"
#include "app/MapDoc.h"
#include "app/window/MapWebView.h"
#include "engines/print/PrinterSettings.h"
#include "maps/PageSetup.h"
#include "maps/SiteMap.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

using window_test::FixtureDocument;
using window_test::ModalAnswers;
using window_test::PumpUntil;
using window_test::RecordedReports;
using window_test::WindowApp;

// The program with the fixture check open; the printer defaults pinned (A4 portrait, 10 mm).
struct OpenCheck {
    OpenCheck()
    {
        // Pins PDF defaults at A4 so the test does not depend on the machine's printer; 1000 per
        // side is the 10 mm the struct's comment names.
        PrinterSettings settings = PdfPrinterSettings(kA4Width, kA4Height);
        settings.marginLeft = settings.marginTop = settings.marginRight = settings.marginBottom = 1000;
        // Runs after app and folder are built, because members come first, but before Open reads
        // the document.
        SetDefaultPrinterSettings(settings);
    }
    // Runs before the members are destroyed, so the defaults are cleared while the program still
    // exists.
    ~OpenCheck() { SetDefaultPrinterSettings(std::nullopt); }

    bool Open()
    {
        // Returns false rather than failing outright, so each test's ASSERT_TRUE stops it when the
        // program did not start or the fixture is absent.
        if (!app.started || FixtureDocument().empty())
            return false;
        const std::string document = folder / "site.qchk";
        // The copy keeps the fixture itself untouched. copy_file throws if site.qchk already
        // exists, so Open is meant once per OpenCheck.
        std::filesystem::copy_file(FixtureDocument(), document);
        // A clean, unmodified start lets the later IsModified checks mean that the command itself
        // changed the document.
        return app.App().OpenDocumentFile(document) && CSiteMap::GetCurrentMap() != nullptr && !GetMapDoc()->IsModified();
    }
    // The root map's page setup is where the print commands store their choices.
    CPageSetup& Setup() { return CSiteMap::GetCurrentMap()->GetRootMap()->GetPageSetup(); }
    CMapWebView& Web() { return *app.Frame()->WebView(); }

    WindowApp app;
    TempDir folder;
};

} // namespace

TEST(PrintCommands, PageSetupStoresALandscapeChoiceAndCancelChangesNothing)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    const PrinterSettings before = check.Setup().GetPrinterSettings();
    ASSERT_EQ(before.orientation, PrinterSettings::Orientation::Portrait);

    ModalAnswers answers;
    bool seen = false;
    answers.OnDialog([&](QWidget* modal) {
        // Records the dialog's type first, so the test fails if some other modal came up.
        seen = qobject_cast<QPageSetupDialog*>(modal) != nullptr;
        modal->findChild<QRadioButton*>(QStringLiteral("landscape"))->click();
        // Picking landscape and then rejecting shows that a change made inside the dialog is
        // dropped on Cancel.
        qobject_cast<QDialog*>(modal)->reject();
    });
    check.Web().OnFilePageSetup();
    EXPECT_TRUE(seen);
    // Compares the whole settings value, not only the orientation.
    EXPECT_EQ(check.Setup().GetPrinterSettings(), before);
    EXPECT_FALSE(GetMapDoc()->IsModified());

    answers.OnDialog([](QWidget* modal) {
        auto* landscape = modal->findChild<QRadioButton*>(QStringLiteral("landscape"));
        // ASSERT inside the lambda returns only from the lambda, and the test still fails.
        ASSERT_NE(landscape, nullptr);
        landscape->click();
        qobject_cast<QDialog*>(modal)->accept();
    });
    check.Web().OnFilePageSetup();
    // Both queued answers must have been consumed, one per OnFilePageSetup.
    EXPECT_TRUE(answers.AllUsed());
    const PrinterSettings after = check.Setup().GetPrinterSettings();
    EXPECT_EQ(after.orientation, PrinterSettings::Orientation::Landscape);
    EXPECT_EQ(after.paperWidth, before.paperWidth);
    // Accepting also gives the page setup its device blocks.
    EXPECT_TRUE(check.Setup().HasDeviceBlocks());
    EXPECT_TRUE(GetMapDoc()->IsModified());
}

TEST(PrintCommands, PrintWithoutTheEngineKeepsTheFileAndReportsOnce)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    // Gives the target existing content, so any overwrite by the print job would show.
    const std::string out = check.folder.Write("out.pdf", "the old file");
    RecordedReports reports;
    ModalAnswers answers;
    answers.OnDialog([&](QWidget* modal) {
        auto* dialog = qobject_cast<QPrintDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        ASSERT_NE(file, nullptr);
        // The filename field is where the dialog takes the print-to-file path.
        file->setText(QString::fromStdString(out));
        dialog->accept();
    });
    check.Web().OnFilePrint();
    EXPECT_TRUE(answers.AllUsed());
    EXPECT_EQ(ReadFileBytes(out), "the old file");
    ASSERT_EQ(reports.texts.size(), 1u);
    // The single report must name the chosen path.
    EXPECT_NE(reports.texts[0].find(out), std::string::npos) << reports.texts[0];
    EXPECT_EQ(GetRunState(), kRunIdle);
    // Nothing of the job stays beside the file.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(check.folder.Path()))
        files += entry.path().filename().string().rfind(".qvprint", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

TEST(PrintCommands, TheWindowsCloseClosesThePreviewAndKeepsTheWindow)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CMainFrame& frame = *check.app.Frame();
    ModalAnswers answers;
    bool wasOpen = false;
    answers.OnDialog([&](QWidget* modal) {
        // Checks the dialog's type and the view's own flag while the preview's modal loop is still
        // running.
        wasOpen = qobject_cast<QPrintPreviewDialog*>(modal) != nullptr && check.Web().IsPrintPreviewOpen();
        // Asks the window to close from inside the preview's loop, as a user closing the main
        // window would.
        frame.RequestClose(0);
    });
    check.Web().OnFilePrintPreview();
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(check.Web().IsPrintPreviewOpen());
    // The close was not left queued to take effect later.
    EXPECT_FALSE(frame.IsClosePending());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(GetRunState(), kRunIdle);
    // Closing the preview changed no setting.
    EXPECT_FALSE(GetMapDoc()->IsModified());
}
