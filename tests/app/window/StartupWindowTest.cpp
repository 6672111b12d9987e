// The start-up with the window layer: the logged steps, the home page, what the command line
// names, drops, the restart address and the recent files; and no window without a person to see
// it.
#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "WindowTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/MapDoc.h"
#include "crawl/browser/BrowserShell.h"
#include "app/RecentFiles.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "platform/Url.h"
#include "support/CommandOutput.h"
#include "support/TempDir.h"

namespace {

using window_test::ModalAnswers;
using window_test::PumpUntil;
using window_test::WindowApp;

// Reads the whole file in binary mode into a string; a path that cannot be opened gives an empty
// string rather than an error, so a missing log shows up as a mismatch in the comparison.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps only the address of each navigation the test view recorded, in recording order, so back()
// is the latest one and the result compares directly with plain string vectors.
std::vector<std::string> Navigations(WindowApp& app)
{
    std::vector<std::string> addresses;
    for (const auto& [address, flags] : app.View()->navigations)
        addresses.push_back(address);
    return addresses;
}

// Sends a drag-enter before the drop, at the same point and with the same URL list, so the frame
// has accepted the drag when the drop arrives; sendEvent delivers both synchronously, so the frame
// has acted on the drop when this returns.
void Drop(CMainFrame& frame, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &drop);
}

TEST(StartupWindow, LogsTheWindowStepsAndShowsTheWelcomePage)
{
    // Declared outside the inner block so the log text outlives the WindowApp; the comparison with
    // the stored steps runs only after the app has been torn down.
    std::string log;
    {
        WindowApp app({"/LOG"});
        ASSERT_TRUE(app.started);
        ASSERT_NE(app.Frame(), nullptr);
        EXPECT_TRUE(app.Frame()->isVisible());
        EXPECT_TRUE(app.Frame()->acceptDrops());
        EXPECT_EQ(GetRunState(), kRunIdle);
        // The first run shows the welcome page.
        EXPECT_EQ(Navigations(app), std::vector<std::string>{CreateFileUrl(GetGlobalPrefs().welcomePage)});
        // Later runs go to "HomePage".
        GetGlobalPrefs().timesRun = 2;
        GetGlobalPrefs().homePage = "http://127.0.0.1:1/home";
        app.App().ShowHomePage();
        EXPECT_EQ(Navigations(app).back(), "http://127.0.0.1:1/home");
        log = ReadText(app.Sandbox().Dir() / "logs/Kelvor.log");
    }
    // The start-up steps in the log must match the stored reference text exactly, so adding or
    // reordering a logged step means updating that file.
    EXPECT_EQ(StartupSteps(log), ReadText(QV_TEST_DATA_DIR "/app/startup-window.log"));
}

TEST(StartupWindow, WhatTheCommandLineNames)
{
    TempDir dir;
    std::string page = dir.Write("page.htm", "<html><body>p</body></html>");
    {
        WindowApp app({page});
        ASSERT_TRUE(app.started);
        EXPECT_TRUE(HasMainFrame());
        EXPECT_EQ(Navigations(app).back(), CreateFileUrl(page));
        // Opening a page named on the command line also puts it first in the recent-file list.
        EXPECT_EQ(LoadRecentFileList().front(), page);
        // File, Open: the chosen page is shown, its folder remembered.
        const std::string other = dir.Write("sub/other.htm", "<html><body>o</body></html>");
        ModalAnswers answers;
        // Runs on the file dialog when it opens modally: it picks the file and accepts through the
        // slot, which ends the dialog's loop so the triggered action can return.
        answers.OnDialog([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->nameFilters().size(), 4);
            EXPECT_EQ(dialog->nameFilters().front(), "Site Files (*.qchk)");
            dialog->setDirectory(QString::fromStdString(dir / "sub"));
            dialog->selectFile(QStringLiteral("other.htm"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        app.Frame()->RefreshCommands();
        // The command with this id opens the dialog answered above; RefreshCommands just before
        // makes the action's enabled state current when it is triggered.
        app.Frame()->Registry().Action(57601)->trigger();
        // AllUsed proves the dialog actually appeared and the callback ran.
        EXPECT_TRUE(answers.AllUsed());
        EXPECT_EQ(Navigations(app).back(), CreateFileUrl(other));
        // The remembered folder is the chosen file's folder, not the folder of the page named on
        // the command line.
        EXPECT_EQ(GetGlobalPrefs().defaultDir.Get(), dir / "sub");
        // A FIFO or a device never reaches the view: a clear error with its path.
        ASSERT_EQ(::mkfifo((dir / "x.htm").c_str(), 0600), 0);
        // Three inputs that must be refused: a FIFO named like a page, a file URL of a device, and
        // a path that does not exist.
        for (const std::string& name : std::initializer_list<std::string>{dir / "x.htm", std::string("file:///dev/zero"), dir / "missing.htm"}) {
            SCOPED_TRACE(name);
            const size_t before = app.View()->navigations.size();
            // OpenDocumentFile throws the error by pointer; the catch takes it over and
            // DeleteError frees it below.
            CError* error = nullptr;
            try {
                app.App().OpenDocumentFile(name);
            } catch (CError* e) {
                error = e;
            }
            ASSERT_NE(error, nullptr);
            // For the file URL the report names the local path /dev/zero, not the URL text; for
            // the plain paths it names the path as given.
            EXPECT_NE(error->FormatReportText().find(name.starts_with("file:") ? "/dev/zero" : name), std::string::npos);
            DeleteError(error);
            EXPECT_EQ(app.View()->navigations.size(), before);
        }
        // A web address is shown as it is.
        app.App().OpenDocumentFile("http://127.0.0.1:1/a.htm");
        EXPECT_EQ(Navigations(app).back(), "http://127.0.0.1:1/a.htm");
    }
    // With /AUTOMAP there is no window, whatever else is asked.
    StderrCapture err;
    // The app reports a successful start even though it makes no frame and no main window.
    WindowApp automatic({"/AUTOMAP", "/UnitTest"});
    EXPECT_TRUE(automatic.started);
    EXPECT_EQ(automatic.Frame(), nullptr);
    EXPECT_EQ(automatic.App().GetMainWindow(), nullptr);
}

TEST(StartupWindow, DropsRestartAndRecentFiles)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CMainFrame& frame = *app.Frame();
    CMapDoc& document = *app.App().GetDocument();
    TempDir dir;
    std::string page = dir.Write("site/index.htm", "<html><head><title>I</title></head><body>i</body></html>");
    // Building and saving gives saved.qchk a document to reopen; the second build afterwards
    // leaves the open document modified, so the drop below must first ask about unsaved changes.
    ASSERT_EQ(document.Build(("file://" + page).c_str(), 4), 1);
    ASSERT_TRUE(document.OnSaveDocument(dir / "saved.qchk"));
    ASSERT_EQ(document.Build(("file://" + page).c_str(), 4), 1);
    ASSERT_TRUE(document.IsModified());

    // A drop: folders and other addresses are passed over; the check opens after the question.
    ModalAnswers answers;
    // The answer No lets the open go ahead; afterwards the document is the saved file and is
    // unmodified.
    answers.AnswerBox(QMessageBox::No);
    // Of the three URLs only the local .qchk file is opened; the web address and the folder are
    // skipped.
    Drop(frame, {QUrl(QStringLiteral("http://127.0.0.1:1/x.qchk")), QUrl::fromLocalFile(QString::fromStdString(dir / "site")),
                 QUrl::fromLocalFile(QString::fromStdString(dir / "saved.qchk"))});
    // Exactly one box, the question; skipping the other two URLs raised nothing.
    EXPECT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(document.GetPathName(), dir / "saved.qchk");
    EXPECT_FALSE(document.IsModified());
    // During a check nothing is taken.
    EnterCrawlingState();
    Drop(frame, {QUrl::fromLocalFile(QString::fromStdString(page))});
    LeaveCrawlingState();
    EXPECT_EQ(document.GetPathName(), dir / "saved.qchk");

    // The restart address is shown again.
    GetGlobalPrefs().restartUrl = "http://127.0.0.1:1/restart";
    GetGlobalPrefs().restartStateFile = "";
    document.RestoreRestartState();
    EXPECT_EQ(Navigations(app).back(), "http://127.0.0.1:1/restart");

    // A recent file that does not open leaves the list.
    const std::string missing = dir / "gone.qchk";
    AddToRecentFileList(missing);
    QMenu* file = frame.Menu(QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    // The test emits aboutToShow itself so the menu fills in the current recent files before its
    // actions are read.
    emit file->aboutToShow();
    QAction* first = nullptr;
    for (QAction* action : file->actions())
        if (action->text().startsWith(QStringLiteral("&1 ")))
            first = action;
    ASSERT_NE(first, nullptr);
    // The entry just added is first; its text is the accelerator prefix followed by the full path.
    EXPECT_EQ(first->text().toStdString(), "&1 " + missing);
    answers.AnswerBox(QMessageBox::Ok);
    first->trigger();
    // The second box belongs to the file that does not open; the first was the question at the
    // drop.
    EXPECT_EQ(answers.Boxes().size(), 2u);
    const std::vector<std::string> recent = LoadRecentFileList();
    EXPECT_EQ(std::find(recent.begin(), recent.end(), missing), recent.end());
    EXPECT_NE(std::find(recent.begin(), recent.end(), dir / "saved.qchk"), recent.end());
}

TEST(StartupWindow, AMissingPictureShowsInABox)
{
    // The answers are set up before the app starts so the box shown during start-up gets answered.
    ModalAnswers answers;
    answers.AnswerBox(QMessageBox::Ok);
    TempDir install;
    InstallTree tree(install.Path().string());
    tree.Remove("Graphics/Icon.bmp");
    // The callback points QUORVALE_HOME at the pruned install tree with a trailing slash; the
    // expected path in the box is that value followed by the missing file's relative name.
    WindowApp app({}, [&] { ::setenv("QUORVALE_HOME", (install.Path().string() + "/").c_str(), 1); });
    EXPECT_FALSE(app.started);
    EXPECT_EQ(app.Frame(), nullptr);
    ASSERT_EQ(answers.Boxes().size(), 1u);
    EXPECT_EQ(answers.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_NE(answers.Boxes()[0].text.find(install.Path().string() + "/Graphics/Icon.bmp"), std::string::npos);
}

TEST(StartupWindow, NoDisplayNoWindow)
{
    int status = -1;
    // Runs the built program as a child with both display variables removed and stderr merged into
    // the captured output, so everything the program prints is compared as a whole.
    std::string output = CommandOutput("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QUORVALE_HOME=" +
                                           std::string(QV_BUILD_INSTALL_FOLDER) + " " + QV_QUORVALE + " 2>&1",
                                       &status);
    EXPECT_EQ(status, 1);
    // The exact output is the program name, a colon and the string-table text with this id, on one
    // line.
    EXPECT_EQ(output, "quorvale: " + std::string(LoadStringTableText(40966)) + "\n");
}

} // namespace
