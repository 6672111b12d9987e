// The Export and Save As dialogs on the real (non-native) file dialog.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/window/DialogEx.h"
#include "app/window/SaveFileDialog.h"
#include "foundation/Error.h"
#include "support/TempDir.h"

namespace {

using window_test::ModalAnswers;
using window_test::RecordedReports;

// Each type is a description and a pattern separated by '|', and the list ends with "||". The
// first filter shown is expected as "HTML Files (*.htm*)", so the pattern "*.htm*" replaces the
// "*.htm" written in the description.
constexpr const char* kExportTypes = "HTML Files (*.htm)|*.htm*|Comma Separated (*.csv)|*.csv|All Files|*.*||";
// Type 1 is the .qchk document and type 2 is .xml, as the Save As cases below rely on.
constexpr const char* kSaveAsTypes = "Site Checks (*.qchk)|*.qchk|XML Files (*.xml)|*.xml||";

// Only the last path component is compared, so the checks do not depend on where the temporary
// folder is.
std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

TEST(FileDialogs, ExportAddsTheChosenTypesExtension)
{
    TempDir dir;
    // Type indices start at 1. Type 3 is "All Files", whose "*.*" gives no extension, and its case
    // expects the default ".qchk" passed to the dialog.
    struct Case {
        int type;
        const char* expected;
    } cases[] = {{1, "Export.htm"}, {2, "Export.csv"}, {3, "Export.qchk"}};
    for (const Case& c : cases) {
        // Each case gets a fresh dialog with the type under test, the temporary folder, the base
        // name "Export" and ".qchk" as the last argument.
        CExportDlg dialog(kExportTypes, c.type, dir.Path().string(), "Export", ".qchk");
        EXPECT_EQ(dialog.nameFilters().value(0), "HTML Files (*.htm*)");
        // The type given at construction is already reported before the dialog runs.
        EXPECT_EQ(dialog.GetTypeIndex(), c.type);
        ModalAnswers answers;
        // The callback runs once the modal dialog is up; accepting at once makes DoModal return OK
        // with the name it would have taken.
        answers.OnDialog([&](QWidget*) { dialog.accept(); });
        EXPECT_EQ(dialog.DoModal(), kDialogOk) << c.type;
        EXPECT_EQ(FileNameOf(dialog.GetPath()), c.expected);
        EXPECT_EQ(dialog.GetTypeIndex(), c.type);
    }
    // With automatic run set, DoModal returns Cancel without leaving the dialog shown. The flag is
    // global, so it is cleared again before the remaining checks.
    SetAutomaticRun(true);
    CExportDlg unattended(kExportTypes, 1, dir.Path().string(), "Export", ".qchk");
    EXPECT_EQ(unattended.DoModal(), kDialogCancel);
    SetAutomaticRun(false);
    EXPECT_FALSE(unattended.isVisible());
}

TEST(FileDialogs, SaveAsSwapsTheExtensionWithTheType)
{
    TempDir dir;
    struct Case {
        const char* name;
        int to;
        const char* expected;
    } cases[] = {{"site.qchk", 2, "site.xml"},
                 {"site.xml", 1, "site.qchk"},
                 {"site", 2, "site.xml"},
                 {"my.site.qchk", 2, "my.site.xml"}};
    for (const Case& c : cases) {
        // The dialog starts on the other type than the one switched to (type 2 when moving to 1,
        // else type 1), so each case is a real change of type.
        CSaveAsDialog dialog(kSaveAsTypes, c.to == 1 ? 2 : 1, dir.Path().string(), c.name, "");
        dialog.show();
        // nameFilters() counts from 0 while the types count from 1, hence c.to - 1.
        const QString type = dialog.nameFilters().value(c.to - 1);
        dialog.selectNameFilter(type);
        // The signal is emitted by hand so that the dialog reacts to the switch as it would to a
        // user's choice.
        emit dialog.filterSelected(type);
        // Cases: a known extension is replaced, a missing one is added ("site" to "site.xml"), and
        // only the last suffix of "my.site.qchk" changes.
        EXPECT_EQ(FileNameOf(dialog.GetPath()), c.expected) << c.name;
        dialog.reject();
    }
}

TEST(FileDialogs, SaveAsRefusesBeforeTheOverwriteQuestion)
{
    TempDir dir;
    // "a" exists only as a folder, while "both" is a folder beside an existing "both.qchk"
    // document.
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "both");
    dir.Write("both.qchk");
    RecordedReports reports;
    {
        CSaveAsDialog dialog(kSaveAsTypes, 1, dir.Path().string(), "a.qchk", "");
        ModalAnswers answers;
        // The first accept is refused and reported. The second, after typing "new", succeeds and
        // takes the extension of type 1.
        answers.OnDialog([&](QWidget*) {
            dialog.accept();
            EXPECT_TRUE(dialog.isVisible()) << "a refused name keeps the dialog";
            // Qt leaves the name alone while its field has the focus (the user is typing there).
            if (QWidget* focus = QApplication::focusWidget())
                focus->clearFocus();
            dialog.selectFile(QStringLiteral("new"));
            dialog.accept();
        });
        EXPECT_EQ(dialog.DoModal(), kDialogOk);
        // Only the first accept produced a report.
        ASSERT_EQ(reports.texts.size(), 1u);
        EXPECT_NE(reports.texts[0].find("a folder with the same name already exists"), std::string::npos);
        EXPECT_NE(reports.texts[0].find(dir / "a"), std::string::npos);
        EXPECT_EQ(FileNameOf(dialog.GetPath()), "new.qchk");
    }
    {
        // Our checks pass for an existing document beside its folder: then Qt asks.
        CSaveAsDialog dialog(kSaveAsTypes, 1, dir.Path().string(), "both.qchk", "");
        ModalAnswers answers;
        // Accepted from the dialog's own loop, so that the question's box is answered there.
        answers.OnDialog([&](QWidget*) { QTimer::singleShot(0, &dialog, [&] { dialog.accept(); }); });
        answers.AnswerBox(QMessageBox::Yes);
        EXPECT_EQ(dialog.DoModal(), kDialogOk);
        EXPECT_EQ(answers.Boxes().size(), 1u) << "the overwrite question";
        EXPECT_EQ(reports.texts.size(), 1u);
        EXPECT_EQ(FileNameOf(dialog.GetPath()), "both.qchk");
    }
}

} // namespace
