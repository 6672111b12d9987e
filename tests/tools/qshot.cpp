// qshot: a developer command that starts the program with its main window as main does (the
// window layer, the web engine; offscreen unless --visible) and draws what a person sees into
// PNG pictures.
//
//   qshot [--visible] [--size WxH] [--open FILE] [--check-fixture] [--feed] [--tree WIDTH]
//         [--zoom PERCENT] [--busy PERCENT] [--menu TITLE] [--rule-menu OUT.png]
//         [--view-source OUT.png] [--rule-options OUT.png] [--site-properties PAGE OUT.png]
//         [--publish OUT.png] [--find-page TEXT] [--tip N] [--commands FOLDER]
//         [--print-preview OUT.png] [--print-pdf OUT.pdf] [--tasks OUT.png] <shot.png>
//
// The window (1024x768 unless --size) is pictured once the web pane's load completed and the
// settle wait passed: the welcome page, or the dashboard of the check that --open names.
// --check-fixture serves the test fixture site on 127.0.0.1, puts its start address in the
// address box and checks the entire site as Check Entire Site does; the dashboard is pictured.
// --feed serves a two-item fixture feed on 127.0.0.1 and shows it in the web pane, which shows its
// feed page; the picture is of that page.
// --zoom applies the zoom commands (Zoom In or Zoom Out, 10 at a time) until the web pane's zoom is
// PERCENT (25-500).
// The window's title, the address box and the view's address are printed.
// --tree opens the tree pane to WIDTH pixels, as dragging the split bar does, and selects the
// first page.
// --busy adds "<shot>-busy.png": a modal operation at that progress with the crawl statistics
// of ShowTimeRemaining(120, 45, 90) and the busy dialog over the window. --menu adds
// "<shot>-menu.png" with that menu of the menu bar open ("File", "&File" or "Help").
// --rule-menu clicks the shown page's first "Rule options" link and pictures the window with the
// rule's pop-up menu open into OUT.png (then dismisses it); --view-source clicks its first issue
// location link and pictures the annotated source it shows. --rule-options runs Choose Rules
// and, once the rule options dialog's page is loaded, pictures the dialog over the window into
// OUT.png (then cancels it). --site-properties opens the Site Properties sheet at PAGE (0 the
// site, 1 its problems) as the View menu does and pictures it over the window into OUT.png. With
// any of these four or --publish, <shot.png> may be left out.
// --find-page opens Find Page over the window with TEXT and presses Next once (with --tree, the
// found page is selected in the tree pane and shown); <shot.png> has the dialog over the window.
// --tip runs the first-run tip timer until first-run tip N (1 the address bar, 2 the Check button)
// shows; <shot.png> has the tip over the window.
// --commands FOLDER serves the fixture site, types its start address into the address box and runs
// the document's commands as a person would: Check Entire Site, Save As (the dialog answered with
// FOLDER/site.qchk, pictured open into "<shot>-saveas.png"), Recheck Page on the first issue
// location's annotated source (printed: "[recheck] enabled" or "disabled" and the address box's
// text) and Export (the Issues type, answered
// with FOLDER/issues.csv, pictured into "<shot>-export.png"); it prints "[saved] " and
// "[exported] " with the paths and "[document] " with the document's title; then Publish to a
// file:// site "web1" (stored in the run's settings) at FOLDER/published, chosen in the Publish to
// Web dialog, printing "[published] " with the folder; the shot shows the window after that.
// --publish stores two publish sites in the run's own settings and pictures the Publish to Web
// dialog over the window into OUT.png, the second site chosen.
// --print-preview runs Print Preview on the shown page and pictures the preview over the window
// into OUT.png once the engine painted it, printing "[preview] pages N"; then closes the window,
// which closes the preview and keeps the window ("[preview] closed, window stays").
// --print-pdf runs Print, chooses the PDF file OUT.pdf in the print dialog and prints
// "[printed] " with the path once the command returned.
// --tasks (with --check-fixture) saves the check into the run's temporary folder, schedules two
// updates in a stand-in crontab there (the check, daily; another check publishing to a site,
// weekly), runs View Schedule and pictures the window once the task list loaded into OUT.png,
// printing "[task] " with each row's task name. The settings live in a throw-away folder (a first run: the welcome page) unless
// $QUORVALE_SETTINGS names a file; the install tree is $QUORVALE_HOME, else the build tree's.
// Exit status 0, or 1 with a message (also when it has not finished after 30 s).
#include <QApplication>
#include <QDialog>
#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/DocumentSeams.h"
#include "app/KelvorApp.h"
#include "app/window/BalloonMsgWnd.h"
#include "app/window/BusyDlg.h"
#include "app/window/FindPageDialog.h"
#include "app/window/MainFrame.h"
#include "app/window/RulesDialog.h"
#include "app/window/PublishDlg.h"
#include "app/publish/PublishSites.h"
#include "app/window/WindowLayer.h"
#include "engines/browser/BrowserPrint.h"
#include "engines/browser/EngineWaits.h"
#include "engines/browser/WebEngineBrowser.h"
#include "engines/print/QtPrinter.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/SettingsConnection.h"
#include "foundation/StatusBridge.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "FixtureSite.h"
#include "app/DocumentSeams.h"
#include "app/MapDoc.h"
#include "maps/SiteMap.h"
#include "app/window/MapCoolBar.h"
#include "app/window/MapTreeView.h"
#include "app/window/MapWebView.h"
#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/UiText.h"
#include "app/DocCommands.h"
#include "app/schedule/ScheduledTask.h"
#include "app/schedule/Scheduler.h"
#include "foundation/TempFiles.h"
#include "support/LoopbackServer.h"
#include "support/ThrowAwaySettings.h"
#include "support/engine/EngineTestSupport.h"

namespace {

constexpr int kLoadWaitMs = 20000;
constexpr int kSettleMs = 300;
constexpr int kLimitMs = 30000;
constexpr int kCheckLimitMs = 120000;
// The document's Choose Rules command.
constexpr uint32_t kChooseRulesCommand = 32904;

int Usage()
{
    std::fputs("usage: qshot [--visible] [--size WxH] [--open FILE] [--check-fixture] [--feed] [--tree WIDTH]"
               " [--zoom PERCENT] [--busy PERCENT] [--menu TITLE] [--rule-menu OUT.png] [--view-source OUT.png]"
               " [--rule-options OUT.png] [--site-properties PAGE OUT.png] [--publish OUT.png] [--find-page TEXT]"
               " [--tip N] [--commands FOLDER] [--print-preview OUT.png] [--print-pdf OUT.pdf] [--tasks OUT.png]"
               " <shot.png>\n",
               stderr);
    return 1;
}

bool ParseSize(const char* text, int& width, int& height)
{
    char x = 0;
    char rest = 0;
    return std::sscanf(text, "%d%c%d%c", &width, &x, &height, &rest) == 3 && (x == 'x' || x == 'X') && width >= 660 &&
           height >= 400 && width <= 4096 && height <= 4096;
}

// Dispatches events for ms (the settle wait), blocking between them.
void PumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}



// The frame's picture; the web pane's area from the view's own picture, which a widget grab of
// the engine leaves blank offscreen.
QImage PictureOf(CMainFrame& frame)
{
    QImage picture = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    IBrowserView* view = frame.View();
    if (view == nullptr)
        return picture;
    std::optional<BrowserImage> page = view->Grab();
    if (!page || page->width <= 0 || page->height <= 0)
        return picture;
    QImage pageImage(reinterpret_cast<const uchar*>(page->pixels.data()), page->width, page->height,
                     page->width * 4, QImage::Format_RGB32);
    QPainter painter(&picture);
    const QPoint at = frame.WebPane()->mapTo(&frame, QPoint(0, 0));
    painter.drawImage(QRect(at, frame.WebPane()->size()), pageImage);
    return picture;
}

// Another top-level window (a dialog, an open menu) painted over the frame's picture where it is.
void PaintOver(QImage& picture, CMainFrame& frame, QWidget& window)
{
    QPainter painter(&picture);
    const QPoint at = window.geometry().topLeft() - frame.geometry().topLeft();
    // A shaped window (a balloon tip) only where its mask shows it.
    if (!window.mask().isEmpty())
        painter.setClipRegion(window.mask().translated(at));
    painter.drawPixmap(at, window.grab());
}

bool Save(const QImage& picture, const std::string& path)
{
    if (!picture.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "qshot: %s cannot be written\n", path.c_str());
        return false;
    }
    std::printf("%s %dx%d\n", path.c_str(), picture.width(), picture.height());
    return true;
}

QMenu* FindMenu(CMainFrame& frame, const QString& title)
{
    for (QAction* action : frame.menuBar()->actions()) {
        QString text = action->text();
        if (action->menu() != nullptr && (text == title || text.remove(u'&') == title))
            return action->menu();
    }
    return nullptr;
}

struct Options {
    bool visible = false;
    int width = 1024;
    int height = 768;
    std::string open;
    std::optional<int> busy;
    std::string menu;
    bool checkFixture = false;
    bool feed = false;
    std::optional<int> tree;
    std::optional<int> zoom;
    std::string ruleMenu;
    std::string viewSource;
    std::optional<std::string> findPage;
    int tip = 0;
    std::string ruleOptions;
    int sitePropertiesPage = 0;
    std::string siteProperties;
    std::string commands;
    std::string publish;
    std::string printPreview;
    std::string printPdf;
    std::string tasks;
    std::string output;
};

// Clicks the first element of the shown page that selector finds, as a person would, with the
// mouse cursor moved onto it first (a pop-up menu opens there); false with a message when there is
// none.
bool ClickFirst(IBrowserView& view, const char* selector)
{
    const std::string find = std::string("document.querySelector('") + selector + "')";
    std::optional<std::string> place = view.RunScriptSync(
        "(function(){var e=" + find + ";if(!e)return 'none';e.scrollIntoView({block:'center'});"
        "var r=e.getBoundingClientRect();return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()",
        kLoadWaitMs);
    int x = 0;
    int y = 0;
    if (!place || std::sscanf(place->c_str(), "%d,%d", &x, &y) != 2) {
        std::fprintf(stderr, "qshot: nothing to click (%s) on %s\n", selector, view.CurrentUrl().c_str());
        return false;
    }
    if (auto* widget = static_cast<QWidget*>(view.Widget())) {
        const double zoom = view.GetZoomPercent() / 100.0;
        QCursor::setPos(widget->mapToGlobal(QPoint(static_cast<int>(x * zoom), static_cast<int>(y * zoom))));
    }
    std::optional<std::string> answer =
        view.RunScriptSync("(function(){var e=" + find + ";if(!e)return 'none';e.click();return 'clicked';})()",
                           kLoadWaitMs);
    if (answer != "clicked") {
        std::fprintf(stderr, "qshot: nothing to click (%s) on %s\n", selector, view.CurrentUrl().c_str());
        return false;
    }
    return true;
}

// Clicks the dashboard's "All issues" entry, where the issues list their rules and locations, and
// waits for that page; false with a message when it does not show.
bool ShowAllIssues(IBrowserView& view)
{
    if (view.CurrentUrl().find(".ALL.htm") != std::string::npos)
        return true;
    if (!ClickFirst(view, "a[href$=\".ALL.htm\"]"))
        return false;
    if (!PumpUntil([&view] {
            return view.CurrentUrl().find(".ALL.htm") != std::string::npos && view.GetDocumentComplete() == 1 &&
                   !view.IsBusy();
        }, kLoadWaitMs)) {
        std::fprintf(stderr, "qshot: no issue list; the view shows %s\n", view.CurrentUrl().c_str());
        return false;
    }
    // The page's script binds its links once the channel answered.
    PumpFor(kSettleMs);
    return true;
}

// Clicks the first "Rule options" link of the issue list; the member's pop-up menu is pictured
// over the window while it is open, then dismissed.
bool ShootRuleMenu(CMainFrame& frame, const std::string& path)
{
    IBrowserView* view = frame.View();
    if (view == nullptr || !ShowAllIssues(*view))
        return false;
    bool shot = false;
    bool saved = false;
    // The menu runs its own loop inside the member's call: the timer acts from within it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = frame.findChild<QMenu*>(QStringLiteral("Script Menu"));
        if (shot || menu == nullptr || !menu->isVisible())
            return;
        shot = true;
        PumpFor(kSettleMs);
        QImage picture = PictureOf(frame);
        PaintOver(picture, frame, *menu);
        saved = Save(picture, path);
        menu->close();
    });
    poll.start(50);
    if (!ClickFirst(*view, "a.ruleoptions[data-rule]"))
        return false;
    if (!PumpUntil([&] { return shot; }, kLoadWaitMs)) {
        std::fputs("qshot: the rule menu did not open\n", stderr);
        return false;
    }
    PumpFor(kSettleMs);
    return saved;
}

// Clicks the first issue location link of the issue list and pictures the annotated source the
// web pane shows.
bool ShootViewSource(CMainFrame& frame, const std::string& path)
{
    IBrowserView* view = frame.View();
    if (view == nullptr || !ShowAllIssues(*view) || !ClickFirst(*view, "a.location[data-page]"))
        return false;
    if (!PumpUntil([view] {
            return view->CurrentUrl().find(".view.htm?") != std::string::npos && view->GetDocumentComplete() == 1 &&
                   !view->IsBusy() && GetRunState() == kRunIdle;
        }, kLoadWaitMs)) {
        std::fprintf(stderr, "qshot: no source view; the view shows %s\n", view->CurrentUrl().c_str());
        return false;
    }
    PumpFor(kSettleMs);
    std::printf("title %s\n", frame.windowTitle().toStdString().c_str());
    std::printf("address %s\n", frame.CoolBar()->GetAddress().c_str());
    std::printf("view %s\n", view->CurrentUrl().c_str());
    return Save(PictureOf(frame), path);
}

// The rule options dialog that is open; null when none.
CRulesDialog* OpenRulesDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CRulesDialog*>(window); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Runs Choose Rules (the document's command, else the rule options dialog the window installed)
// and, once the dialog's page is loaded and bound, pictures the dialog over the window; the
// dialog is then cancelled.
bool ShootRuleOptions(CMainFrame& frame, const std::string& path)
{
    bool shot = false;
    bool saved = false;
    // The dialog runs its own loop inside the command: the timer acts from within it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CRulesDialog* dialog = OpenRulesDialog();
        IHtmlFormView* view = dialog != nullptr ? dialog->FormView() : nullptr;
        if (shot || view == nullptr || !view->IsLoaded() ||
            view->RunScriptSync("document.documentElement.getAttribute('data-bound') === 'true'", kLoadWaitMs) !=
                "true")
            return;
        shot = true;
        PumpFor(kSettleMs);
        // The page from the view's own picture: a grab of the dialog leaves it blank offscreen.
        QPixmap dialogPicture = dialog->grab();
        auto* page = static_cast<QWidget*>(view->Widget());
        if (std::optional<BrowserImage> pageImage = SettleAndGrab(page); pageImage && pageImage->width > 0) {
            QImage image(reinterpret_cast<const uchar*>(pageImage->pixels.data()), pageImage->width,
                         pageImage->height, pageImage->width * 4, QImage::Format_RGB32);
            QPainter painter(&dialogPicture);
            painter.drawImage(QRect(page->mapTo(dialog, QPoint(0, 0)), page->size()), image);
        }
        QImage picture = PictureOf(frame);
        {
            QPainter painter(&picture);
            painter.drawPixmap(dialog->geometry().topLeft() - frame.geometry().topLeft(), dialogPicture);
        }
        saved = Save(picture, path);
        dialog->reject();
    });
    poll.start(50);
    const std::optional<CommandState> command = frame.Registry().Evaluate(kChooseRulesCommand, frame.TakeSnapshot());
    if (command && command->enabled) {
        frame.Registry().Execute(kChooseRulesCommand);
    } else if (const RulesDialogAction& dialog = GetRulesDialog()) {
        dialog();
    } else {
        std::fputs("qshot: no rule options dialog\n", stderr);
        return false;
    }
    if (!shot) {
        std::fputs("qshot: the rule options dialog showed no page\n", stderr);
        return false;
    }
    return saved;
}

// Checks the fixture site from its start address, as a person typing it and choosing Check Entire
// Site would; false with a message when no map came of it.
bool CheckFixture(CMainFrame& frame, LoopbackServer& server)
{
    fixture_site::FixtureManifest manifest = fixture_site::FixtureManifest::Load(server.Port());
    manifest.ServeOn(server);
    const std::string start = manifest.Url("www.qtest.localhost", "/");
    frame.CoolBar()->SetAddress(start, true);
    // The fixture's hanging page times out quickly, as in qcrawl.
    GetGlobalPrefs().pageTimeout = 1000;
    CMapDoc* document = GetMapDoc();
    if (document == nullptr || document->Build(start.c_str(), 4) == 0 || CSiteMap::GetCurrentMap() == nullptr) {
        std::fprintf(stderr, "qshot: the check of %s made no map\n", start.c_str());
        return false;
    }
    return true;
}

// Runs command, whose file dialog (named dialogName) is answered with path and the type whose
// name starts with typeName (empty: the one offered), pictured open over the window into picture
// first; false with a message when no such dialog opened.
bool RunWithFileDialog(CMainFrame& frame, uint32_t command, const QString& dialogName, const std::string& path,
                       const QString& typeName, const std::string& picture)
{
    bool answered = false;
    bool saved = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (answered || dialog == nullptr || dialog->objectName() != dialogName || !dialog->isVisible())
            return;
        answered = true;
        for (const QString& filter : dialog->nameFilters())
            if (!typeName.isEmpty() && filter.startsWith(typeName))
                dialog->selectNameFilter(filter);
        dialog->selectFile(QString::fromStdString(path));
        PumpFor(kSettleMs);
        // Typed, as a person would: the folder's listing may have replaced the selection.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(path));
        QImage shown = PictureOf(frame);
        PaintOver(shown, frame, *dialog);
        saved = Save(shown, picture);
        // The dialog's own accept (QFileDialog hides it): the name's checks and extension.
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start(50);
    frame.Registry().Execute(command);
    if (!answered)
        std::fprintf(stderr, "qshot: no %s opened\n", dialogName.toStdString().c_str());
    return answered && saved;
}

// Runs Publish, whose Publish to Web dialog is answered with the listed site of that name and its
// Publish button; false with a message when the dialog did not open or did not list the site, or
// when another dialog (a report) opened, which is closed.
bool PublishThroughDialog(CMainFrame& frame, const std::string& site)
{
    bool chosen = false;
    bool other = false;
    QPointer<QWidget> handled;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == handled || !modal->isVisible())
            return;
        handled = modal;
        auto* dialog = dynamic_cast<CPublishDlg*>(modal);
        auto* list = dialog != nullptr ? dialog->findChild<QTreeWidget*>(QStringLiteral("sites")) : nullptr;
        auto* publish = dialog != nullptr ? dialog->findChild<QPushButton*>(QStringLiteral("publishButton")) : nullptr;
        int row = -1;
        for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0).toStdString() == site)
                row = i;
        if (chosen || row < 0 || publish == nullptr) {
            other = true;
            std::fprintf(stderr, "qshot: \"%s\" opened during Publish\n", modal->windowTitle().toStdString().c_str());
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                std::fprintf(stderr, "qshot: %s\n", box->text().toStdString().c_str());
            modal->close();
            return;
        }
        chosen = true;
        dialog->SelectRow(row);
        publish->click();
    });
    poll.start(50);
    const bool published = frame.Registry().Execute(kDocCmdPublish);
    if (!chosen)
        std::fputs("qshot: Publish to Web did not open\n", stderr);
    return published && chosen && !other;
}

// The document's commands over the fixture site, as a person would run them.
bool RunDocumentCommands(CMainFrame& frame, LoopbackServer& server, const std::string& folder, const std::string& stem)
{
    fixture_site::FixtureManifest manifest = fixture_site::FixtureManifest::Load(server.Port());
    manifest.ServeOn(server);
    GetGlobalPrefs().pageTimeout = 1000;
    // Typed: the box's text is edited, so the check loads it first.
    QLineEdit* edit = frame.CoolBar()->AddressEdit();
    edit->clear();
    edit->insert(QString::fromStdString(manifest.Url("www.qtest.localhost", "/")));
    frame.Registry().Execute(kDocCmdCheckSite);
    if (CSiteMap::GetCurrentMap() == nullptr || GetRunState() != kRunIdle) {
        std::fputs("qshot: Check Entire Site made no map\n", stderr);
        return false;
    }
    std::printf("[checked] %s\n", GetMapDoc()->GetTitle().c_str());
    const std::string document = folder + "/site.qchk";
    if (!RunWithFileDialog(frame, kDocCmdSaveAs, QStringLiteral("saveAsDialog"), document, {}, stem + "-saveas.png"))
        return false;
    std::printf("[saved] %s\n", GetMapDoc()->GetPathName().c_str());
    std::printf("[document] %s\n", GetMapDoc()->GetTitle().c_str());
    // Recheck Page from a page's annotated source, as its enable rule allows.
    IBrowserView* view = frame.View();
    if (view == nullptr || !ShowAllIssues(*view) || !ClickFirst(*view, "a.location[data-page]") ||
        !PumpUntil([view] {
            return view->CurrentUrl().find(".view.htm?") != std::string::npos && view->GetDocumentComplete() == 1 &&
                   !view->IsBusy() && GetRunState() == kRunIdle;
        }, kLoadWaitMs)) {
        std::fputs("qshot: no source view to recheck\n", stderr);
        return false;
    }
    const std::optional<CommandState> recheck = frame.Registry().Evaluate(kDocCmdRecheckPage, frame.TakeSnapshot());
    std::printf("[recheck] %s %s\n", recheck && recheck->enabled ? "enabled" : "disabled",
                frame.CoolBar()->GetAddress().c_str());
    frame.Registry().Execute(kDocCmdRecheckPage);
    PumpUntil([view] { return view->GetDocumentComplete() == 1 && !view->IsBusy(); }, kLoadWaitMs);
    const std::string csv = folder + "/issues.csv";
    if (!RunWithFileDialog(frame, kDocCmdExport, QStringLiteral("exportDialog"), csv, QStringLiteral("Issues"),
                           stem + "-export.png"))
        return false;
    std::printf("[exported] %s\n", csv.c_str());
    if (IBrowserView* view = frame.View())
        PumpUntil([view] { return view->GetDocumentComplete() == 1 && !view->IsBusy(); }, kLoadWaitMs);
    // Publish to a file:// site of the run's settings, chosen in Publish to Web: the map folder
    // is copied to FOLDER/published.
    const std::string target = folder + "/published";
    if (const std::string stored = SavePublishSites({{"web1", "file://" + target + "/", "", 0}}); !stored.empty()) {
        std::fprintf(stderr, "qshot: %s\n", stored.c_str());
        return false;
    }
    GetGlobalPrefs().showPublishMenu = 1;
    const std::optional<CommandState> publish = frame.Registry().Evaluate(kDocCmdPublish, frame.TakeSnapshot());
    if (!publish || !publish->enabled) {
        std::fputs("qshot: Publish is not offered after the export\n", stderr);
        return false;
    }
    if (!PublishThroughDialog(frame, "web1"))
        return false;
    std::printf("[published] %s\n", target.c_str());
    return true;
}

const char* const kFixtureFeed =
    "<?xml version='1.0' encoding='UTF-8'?>\n"
    "<rss version='2.0'><channel><title>Quorvale fixture news</title>"
    "<item><title>Fixture site checked</title><link>http://127.0.0.1/checked</link>"
    "<pubDate>Tue, 15 Dec 2026 10:00:00 GMT</pubDate>"
    "<description>The fixture site was checked: 12 pages, 3 broken links &lt;b&gt;shown as text&lt;/b&gt;."
    "</description></item>"
    "<item><title>Second item</title><link>https://127.0.0.1/second</link>"
    "<pubDate>Mon, 14 Dec 2026 09:30:00 GMT</pubDate><description>Another item.</description></item>"
    "</channel></rss>\n";

// Serves the fixture feed and shows it in the web pane; false with a message when the pane showed
// no feed page of it.
bool ShowFixtureFeed(CMainFrame& frame, LoopbackServer& server)
{
    LoopbackResponse feed = LoopbackResponse::Html(kFixtureFeed);
    feed.headers = {{"Content-Type", "application/rss+xml"}};
    server.SetRoute(LoopbackServer::kDefaultHost, "/feed.xml", feed);
    IBrowserView* view = frame.View();
    if (view == nullptr || frame.WebView() == nullptr) {
        std::fputs("qshot: no web view for the feed\n", stderr);
        return false;
    }
    frame.WebView()->Browser().NavigateUtf8(server.Url("127.0.0.1", "/feed.xml"));
    if (!PumpUntil([view] {
            return view->GetDocumentComplete() == 1 && view->CurrentUrl().find("/Feeds/feed") != std::string::npos;
        }, kLoadWaitMs)) {
        std::fprintf(stderr, "qshot: no feed page; the view shows %s\n", view->CurrentUrl().c_str());
        return false;
    }
    return true;
}

// Applies Zoom In or Zoom Out through the commands until the web pane's zoom is percent.
bool ZoomTo(CMainFrame& frame, int percent)
{
    CMapWebView* web = frame.WebView();
    if (web == nullptr)
        return false;
    // 10 a step; at most the steps from one end of the range to the other.
    for (int step = 0; step < 50 && web->GetZoom() != percent; ++step) {
        const uint32_t command = web->GetZoom() < percent ? kCmdZoomIn : kCmdZoomOut;
        const std::optional<CommandState> state = frame.Registry().Evaluate(command, frame.TakeSnapshot());
        if (!state || !state->enabled || !frame.Registry().Execute(command))
            break;
    }
    if (web->GetZoom() != percent) {
        std::fprintf(stderr, "qshot: the zoom commands do not reach %d (at %d)\n", percent, web->GetZoom());
        return false;
    }
    return true;
}

// Find Page over the window with text, Next pressed once; the found page is shown in the web
// pane. The dialog's picture over the window's goes to path.
bool ShootFindPage(CMainFrame& frame, const std::string& text, const std::string& path)
{
    CFindPageDialog dialog(TreePaneFinder(*frame.TreePane()), &frame);
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("ctl10000"));
    auto* next = dialog.findChild<QPushButton*>(QStringLiteral("ctl1"));
    if (edit == nullptr || next == nullptr)
        return false;
    edit->setText(QString::fromStdString(text));
    dialog.show();
    PumpFor(kSettleMs);
    // "No matching pages" would wait in a message box: said here instead.
    std::string refused;
    SetMessageBoxHook([&refused](const std::string& message, unsigned) {
        refused = message;
        return 1;
    });
    next->click();
    SetMessageBoxHook(nullptr);
    if (!refused.empty()) {
        std::fprintf(stderr, "qshot: Find Page: %s\n", refused.c_str());
        return false;
    }
    if (IBrowserView* view = frame.View())
        PumpUntil([view] { return view->GetDocumentComplete() == 1 && !view->IsBusy(); }, kLoadWaitMs);
    PumpFor(kSettleMs);
    const auto* found = dialog.findChild<QLabel*>(QStringLiteral("ctl10229"));
    std::printf("found %s\n", found != nullptr ? found->text().toStdString().c_str() : "");
    if (QTreeWidgetItem* item = frame.TreePane()->currentItem())
        std::printf("selected %s\n", item->text(0).toStdString().c_str());
    QImage picture = PictureOf(frame);
    PaintOver(picture, frame, dialog);
    return Save(picture, path);
}

// The first-run tip timer run until tip shows (its own ticks stopped, so that the count is ours);
// the tip's picture over the window's goes to path.
bool ShootTip(CMainFrame& frame, int tip, const std::string& path)
{
    if (auto* timer = frame.findChild<QTimer*>(QStringLiteral("timer10000")))
        timer->stop();
    const QString title = UiText(tip == 1 ? 40226 : 40228);
    CBalloonMsgWnd* shown = nullptr;
    for (int tick = 0; tick < 9 && shown == nullptr; ++tick) {
        frame.OnTipTimer();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* balloon = dynamic_cast<CBalloonMsgWnd*>(widget); balloon != nullptr && balloon->Title() == title)
                shown = balloon;
    }
    if (shown == nullptr) {
        std::fprintf(stderr, "qshot: first-run tip %d did not show\n", tip);
        return false;
    }
    QPointer<CBalloonMsgWnd> balloon(shown);
    PumpFor(kSettleMs);
    if (balloon == nullptr) {
        std::fputs("qshot: the tip closed before its picture\n", stderr);
        return false;
    }
    std::printf("tip %s at %d,%d\n", title.toStdString().c_str(), balloon->StemTip().x(), balloon->StemTip().y());
    QImage picture = PictureOf(frame);
    PaintOver(picture, frame, *balloon);
    return Save(picture, path);
}

// Opens the Site Properties sheet at page through the document's seam, as the View menu's
// Properties and Crawling Problems do, and pictures it over the window into path (then cancels it).
bool ShootSiteProperties(CMainFrame& frame, int page, const std::string& path)
{
    const SitePropertiesSheet& sheet = GetSitePropertiesSheet();
    if (!sheet) {
        std::fputs("qshot: no site-properties sheet is installed\n", stderr);
        return false;
    }
    bool saved = false;
    QTimer::singleShot(0, &frame, [&] {
        if (!PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, kLoadWaitMs)) {
            std::fputs("qshot: the site-properties sheet did not show\n", stderr);
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        PumpFor(kSettleMs);
        QImage picture = PictureOf(frame);
        PaintOver(picture, frame, *modal);
        saved = Save(picture, path);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    sheet(page);
    return saved;
}

// Opens the tree column as dragging the split bar does and selects the first page.
void OpenTree(CMainFrame& frame, int width)
{
    QSplitter* splitter = frame.Splitter();
    const int total = splitter->width();
    splitter->setSizes({width, std::max(0, total - width - splitter->handleWidth())});
    CMapTreeView* tree = frame.TreePane();
    if (QTreeWidgetItem* root = tree->RootItem(); root != nullptr && root->childCount() > 0) {
        tree->setCurrentItem(root->child(0));
        root->child(0)->setSelected(true);
    }
}

// The Publish to Web dialog over the window, with two sites of the run's own settings.
bool ShootPublish(CMainFrame& frame, const std::string& path)
{
    const std::string stored = SavePublishSites({{"Web server", "https://www.example.org/reports/site/", "ann", 0},
                                                 {"Local copy", "file:///srv/www/site/", "", 0}});
    if (!stored.empty()) {
        std::fprintf(stderr, "qshot: %s\n", stored.c_str());
        return false;
    }
    CPublishDlg dialog(&frame);
    dialog.SelectRow(1);
    dialog.show();
    PumpFor(kSettleMs);
    QImage picture = PictureOf(frame);
    PaintOver(picture, frame, dialog);
    dialog.hide();
    return Save(picture, path);
}

// Print Preview over the shown page, pictured once painted; then the window's close, which
// closes the preview alone.
bool ShootPrintPreview(CMainFrame& frame, const std::string& path)
{
    CMapWebView* web = frame.WebView();
    const std::optional<CommandState> state = frame.Registry().Evaluate(kCmdPrintPreview, frame.TakeSnapshot());
    if (web == nullptr || !state || !state->enabled) {
        std::fputs("qshot: Print Preview is not enabled\n", stderr);
        return false;
    }
    // Polled, never waited for: the preview paints inside the engine's own wait.
    bool saved = false;
    bool closing = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QPrintPreviewWidget* preview = modal != nullptr ? modal->findChild<QPrintPreviewWidget*>() : nullptr;
        if (closing || preview == nullptr || preview->pageCount() == 0 || GetRunState() != kRunIdle ||
            IsBrowserPrintRunning())
            return;
        closing = true;
        poll.stop();
        std::printf("[preview] pages %d\n", preview->pageCount());
        PumpFor(kSettleMs);
        QImage picture = PictureOf(frame);
        PaintOver(picture, frame, *modal);
        saved = Save(picture, path);
        frame.RequestClose(0);
    });
    poll.start(20);
    web->OnFilePrintPreview();
    if (!saved)
        return false;
    PumpFor(kSettleMs);
    if (web->IsPrintPreviewOpen() || !frame.isVisible() || frame.IsClosePending()) {
        std::fputs("qshot: the close did not end with the preview alone\n", stderr);
        return false;
    }
    std::puts("[preview] closed, window stays");
    return true;
}

// Print into a PDF file chosen in the print dialog.
bool PrintToPdf(CMainFrame& frame, const std::string& path)
{
    CMapWebView* web = frame.WebView();
    const std::optional<CommandState> state = frame.Registry().Evaluate(kCmdPrint, frame.TakeSnapshot());
    if (web == nullptr || !state || !state->enabled) {
        std::fputs("qshot: Print is not enabled\n", stderr);
        return false;
    }
    bool chosen = false;
    QTimer::singleShot(0, &frame, [&] {
        PumpUntil([] { return qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()) != nullptr; },
                  kLoadWaitMs);
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        auto* file = dialog != nullptr ? dialog->findChild<QLineEdit*>(QStringLiteral("filename")) : nullptr;
        if (file == nullptr) {
            std::fputs("qshot: no print dialog with a file name\n", stderr);
            if (dialog != nullptr)
                dialog->reject();
            return;
        }
        file->setText(QString::fromStdString(path));
        chosen = true;
        dialog->accept();
    });
    web->OnFilePrint();
    if (!chosen)
        return false;
    std::printf("[printed] %s\n", path.c_str());
    return true;
}

// One task for the document at path, made as the window's scheduler makes a new one, with its
// command written and then the trigger and site given.
bool ScheduleTask(CScheduler& scheduler, const std::string& path, const TaskTrigger* trigger, const std::string& site)
{
    CScheduledTask task(path);
    std::optional<TaskItem> item = scheduler.CreateWorkItem(task.GetTaskName());
    if (!item)
        return false;
    if (trigger != nullptr)
        item->trigger = *trigger;
    task.SetWorkItem(std::move(*item));
    task.SetPublishSite(site);
    try {
        task.WriteCommand();
        scheduler.GetStore()->Save(*task.GetWorkItem());
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "qshot: the task for %s was not saved: %s\n", path.c_str(), held->GetText().c_str());
        return false;
    }
    return true;
}

// The checked fixture saved into the run's temporary folder, two tasks in the stand-in crontab
// (one for it, one for another check with a site), then View Schedule; the window is pictured
// once the task list loaded.
bool ShootTasks(CMainFrame& frame, const std::string& path)
{
    auto* scheduler = dynamic_cast<CScheduler*>(GetDocumentScheduler());
    CMapDoc* document = GetMapDoc();
    IBrowserView* view = frame.View();
    if (scheduler == nullptr || scheduler->GetStore() == nullptr || document == nullptr || view == nullptr) {
        std::fputs("qshot: no scheduler with a crontab\n", stderr);
        return false;
    }
    const std::string saved = GetProcessTempFolder() + "site.qchk";
    if (!document->OnSaveDocument(saved)) {
        std::fprintf(stderr, "qshot: the check was not saved as %s\n", saved.c_str());
        return false;
    }
    document->SetPathName(saved);
    const TaskTrigger weekly{TaskTrigger::Kind::weekly, 2027, 1, 4, 6, 30, (1u << 1) | (1u << 5), 4};
    if (!ScheduleTask(*scheduler, saved, nullptr, "") ||
        !ScheduleTask(*scheduler, GetProcessTempFolder() + "reports/shop.qchk", &weekly, "Web server"))
        return false;
    const std::optional<CommandState> state = frame.Registry().Evaluate(kDocCmdViewSchedule, frame.TakeSnapshot());
    if (!state || !state->enabled) {
        std::fputs("qshot: View Schedule is not enabled\n", stderr);
        return false;
    }
    frame.Registry().Execute(kDocCmdViewSchedule);
    const std::string page = "/" + std::string(kTaskListPageName);
    auto shown = [view, &page] {
        const std::string url = view->CurrentUrl();
        return url.size() > page.size() && url.compare(url.size() - page.size(), page.size(), page) == 0;
    };
    if (!PumpUntil([&] { return shown() && view->GetDocumentComplete() == 1 && !view->IsBusy(); }, kLoadWaitMs)) {
        std::fprintf(stderr, "qshot: no task list; the view shows %s\n", view->CurrentUrl().c_str());
        return false;
    }
    PumpFor(kSettleMs);
    const std::optional<std::string> names = view->RunScriptSync(
        "Array.prototype.map.call(document.querySelectorAll('tr[data-task-name]'),"
        "function(r){return r.getAttribute('data-task-name');}).join('\\n')",
        kLoadWaitMs);
    if (!names || names->empty()) {
        std::fputs("qshot: the task list shows no task\n", stderr);
        return false;
    }
    for (size_t at = 0; at <= names->size();) {
        const size_t end = std::min(names->find('\n', at), names->size());
        std::printf("[task] %s\n", names->substr(at, end - at).c_str());
        at = end + 1;
    }
    std::printf("view %s\n", view->CurrentUrl().c_str());
    return Save(PictureOf(frame), path);
}

int Shoot(CMainFrame& frame, const Options& options)
{
    frame.resize(options.width, options.height);
    std::unique_ptr<LoopbackServer> server;
    if (options.checkFixture) {
        server = std::make_unique<LoopbackServer>();
        if (!CheckFixture(frame, *server))
            return 1;
    }
    if (!options.commands.empty()) {
        server = std::make_unique<LoopbackServer>();
        const std::string stem = options.output.substr(0, options.output.size() - 4);
        if (!RunDocumentCommands(frame, *server, options.commands, stem))
            return 1;
    }
    if (options.tree)
        OpenTree(frame, *options.tree);
    if (options.zoom && !ZoomTo(frame, *options.zoom))
        return 1;
    // The web pane's load (the welcome page, or the opened check's dashboard), then the settle wait.
    if (IBrowserView* view = frame.View()) {
        if (!PumpUntil([view] { return view->GetDocumentComplete() == 1 && !view->IsBusy(); }, kLoadWaitMs)) {
            std::fputs("qshot: the web pane did not finish loading\n", stderr);
            return 1;
        }
        if (view->LoadFailed()) {
            std::fprintf(stderr, "qshot: the web pane's page did not load: %s\n", view->CurrentUrl().c_str());
            return 1;
        }
    }
    if (options.feed) {
        if (!server)
            server = std::make_unique<LoopbackServer>();
        if (!ShowFixtureFeed(frame, *server))
            return 1;
    }
    PumpFor(kSettleMs);
    // What the picture cannot say exactly.
    std::printf("title %s\n", frame.windowTitle().toStdString().c_str());
    std::printf("address %s\n", frame.CoolBar()->GetAddress().c_str());
    if (IBrowserView* view = frame.View())
        std::printf("view %s\n", view->CurrentUrl().c_str());
    if (CMapWebView* web = frame.WebView())
        std::printf("zoom %d\n", web->GetZoom());
    if (!options.ruleMenu.empty() && !ShootRuleMenu(frame, options.ruleMenu))
        return 1;
    if (!options.viewSource.empty() && !ShootViewSource(frame, options.viewSource))
        return 1;
    if (!options.ruleOptions.empty() && !ShootRuleOptions(frame, options.ruleOptions))
        return 1;
    if (!options.siteProperties.empty() && !ShootSiteProperties(frame, options.sitePropertiesPage, options.siteProperties))
        return 1;
    if (!options.publish.empty() && !ShootPublish(frame, options.publish))
        return 1;
    if (!options.printPdf.empty() && !PrintToPdf(frame, options.printPdf))
        return 1;
    if (!options.printPreview.empty() && !ShootPrintPreview(frame, options.printPreview))
        return 1;
    if (!options.tasks.empty() && !ShootTasks(frame, options.tasks))
        return 1;
    if (options.output.empty())
        return 0;
    if (options.findPage)
        return ShootFindPage(frame, *options.findPage, options.output) ? 0 : 1;
    if (options.tip != 0)
        return ShootTip(frame, options.tip, options.output) ? 0 : 1;
    const std::string stem = options.output.substr(0, options.output.size() - 4);
    if (!Save(PictureOf(frame), options.output))
        return 1;
    if (options.busy) {
        const int previous = EnterModalState(true);
        SetProgress(*options.busy);
        ShowTimeRemaining(120, 45, 90);
        frame.BusyDialog().ShowNow();
        PumpFor(kSettleMs);
        QImage picture = PictureOf(frame);
        PaintOver(picture, frame, frame.BusyDialog());
        LeaveModalState(previous);
        if (!Save(picture, stem + "-busy.png"))
            return 1;
    }
    if (!options.menu.empty()) {
        QMenu* menu = FindMenu(frame, QString::fromStdString(options.menu));
        if (menu == nullptr) {
            std::fprintf(stderr, "qshot: no menu \"%s\"\n", options.menu.c_str());
            return 1;
        }
        QAction* title = menu->menuAction();
        frame.menuBar()->setActiveAction(title);
        PumpFor(kSettleMs);
        QImage picture = PictureOf(frame);
        PaintOver(picture, frame, *menu);
        menu->close();
        if (!Save(picture, stem + "-menu.png"))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--visible") == 0) {
            options.visible = true;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!ParseSize(argv[++i], options.width, options.height))
                return Usage();
        } else if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) {
            options.open = argv[++i];
        } else if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long percent = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || percent < 0 || percent > 100)
                return Usage();
            options.busy = static_cast<int>(percent);
        } else if (std::strcmp(argv[i], "--zoom") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long percent = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || percent < 25 || percent > 500)
                return Usage();
            options.zoom = static_cast<int>(percent);
        } else if (std::strcmp(argv[i], "--feed") == 0) {
            options.feed = true;
        } else if (std::strcmp(argv[i], "--check-fixture") == 0) {
            options.checkFixture = true;
        } else if (std::strcmp(argv[i], "--tree") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long width = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || width < 50 || width > 2000)
                return Usage();
            options.tree = static_cast<int>(width);
        } else if (std::strcmp(argv[i], "--menu") == 0 && i + 1 < argc) {
            options.menu = argv[++i];
        } else if (std::strcmp(argv[i], "--rule-menu") == 0 && i + 1 < argc) {
            options.ruleMenu = argv[++i];
        } else if (std::strcmp(argv[i], "--view-source") == 0 && i + 1 < argc) {
            options.viewSource = argv[++i];
        } else if (std::strcmp(argv[i], "--find-page") == 0 && i + 1 < argc) {
            options.findPage = argv[++i];
        } else if (std::strcmp(argv[i], "--tip") == 0 && i + 1 < argc) {
            ++i;
            if (std::strcmp(argv[i], "1") != 0 && std::strcmp(argv[i], "2") != 0)
                return Usage();
            options.tip = argv[i][0] - '0';
        } else if (std::strcmp(argv[i], "--rule-options") == 0 && i + 1 < argc) {
            options.ruleOptions = argv[++i];
        } else if (std::strcmp(argv[i], "--site-properties") == 0 && i + 2 < argc) {
            char* end = nullptr;
            const long page = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || page < 0 || page > 9)
                return Usage();
            options.sitePropertiesPage = static_cast<int>(page);
            options.siteProperties = argv[++i];
        } else if (std::strcmp(argv[i], "--commands") == 0 && i + 1 < argc) {
            options.commands = argv[++i];
        } else if (std::strcmp(argv[i], "--publish") == 0 && i + 1 < argc) {
            options.publish = argv[++i];
        } else if (std::strcmp(argv[i], "--print-preview") == 0 && i + 1 < argc) {
            options.printPreview = argv[++i];
        } else if (std::strcmp(argv[i], "--print-pdf") == 0 && i + 1 < argc) {
            options.printPdf = argv[++i];
        } else if (std::strcmp(argv[i], "--tasks") == 0 && i + 1 < argc) {
            options.tasks = argv[++i];
        } else if (argv[i][0] == '-' || !options.output.empty()) {
            return Usage();
        } else {
            options.output = argv[i];
        }
    }
    auto isPng = [](const std::string& path) {
        return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    };
    if (options.output.empty() ? options.ruleMenu.empty() && options.viewSource.empty() && options.ruleOptions.empty() &&
                                     options.siteProperties.empty() && options.publish.empty() &&
                                     options.printPreview.empty() && options.printPdf.empty() &&
                                     options.tasks.empty()
                               : !isPng(options.output))
        return Usage();
    for (const std::string* path : {&options.ruleMenu, &options.viewSource, &options.ruleOptions,
                                    &options.siteProperties, &options.publish, &options.printPreview, &options.tasks})
        if (!path->empty() && !isPng(*path))
            return Usage();
    if (!options.commands.empty() && options.output.empty())
        return Usage();
    if (!options.tasks.empty() && !options.checkFixture)
        return Usage();

    // The install tree is the build tree's unless the caller names another.
    ::setenv("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER, 0);
    if (!options.visible)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ThrowAwaySettings settings("qshot", true);
    // The scheduler's crontab: the stand-in, its table in the run's temporary folder (read when it
    // runs; the scheduler finds the program when the window is made).
    if (!options.tasks.empty()) {
        ::setenv("QUORVALE_CRONTAB", QV_FAKE_CRONTAB, 1);
        ::setenv("QV_FAKE_CRONTAB_FILE", (GetProcessTempFolder() + "crontab").c_str(), 1);
        ::unsetenv("QV_FAKE_CRONTAB_FAIL");
        // The scheduler's lock lives in the data folder: the run's own, never the user's.
        ::setenv("XDG_DATA_HOME", (GetProcessTempFolder() + "data").c_str(), 1);
    }
    InitXmlLayer();
    PrepareBrowserEnvironment();
    int status = 1;
    {
        // The program's own arguments: the check to open.
        std::vector<char*> programArgv{argv[0]};
        if (!options.open.empty())
            programArgv.push_back(options.open.data());
        programArgv.push_back(nullptr);
        int programArgc = static_cast<int>(programArgv.size()) - 1;
        QApplication application(programArgc, programArgv.data());
        QApplication::setQuitOnLastWindowClosed(false);
        const int limit = options.checkFixture || !options.commands.empty() ? kCheckLimitMs : kLimitMs;
        QTimer::singleShot(limit, [limit] {
            std::fprintf(stderr, "qshot: not finished after %d s\n", limit / 1000);
            std::fflush(stdout);
            std::_Exit(1);
        });
        InstallMainWindowLayer();
        CKelvorApp app(programArgc, programArgv.data(),
                       AppEngineServices{InstallWebEngineBrowser, ShutdownBrowserEngine, GetWebEngineVersion});
        SetDefaultPrinterSettings(QueryDefaultPrinterSettings());
        if (!app.InitInstance()) {
            std::fputs("qshot: the program did not start\n", stderr);
        } else if (auto* frame = dynamic_cast<CMainFrame*>(app.GetMainWindow())) {
            status = Shoot(*frame, options);
        } else {
            std::fputs("qshot: no main window\n", stderr);
        }
        app.DestroyMainWindow();
        app.ExitInstance();
        RemoveMainWindowLayer();
    }
    TermXmlLayer();
    return status;
}
