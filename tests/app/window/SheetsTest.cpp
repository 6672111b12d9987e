// The option and property sheets on the real widgets in the started window: the Options pages
// write the settings only on OK (and to the store at once), the Tools page, Site and Page
// Properties over the fixture check, and the issue list's pop-up menu.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FixtureCheck.h"
#include "WindowTestSupport.h"
#include "app/DocumentSeams.h"
#include "app/IssueTree.h"
#include "app/SheetValues.h"
#include "app/MapDoc.h"
#include "app/window/ErrList.h"
#include "app/window/OptionsPages.h"
#include "app/window/PropertyPages.h"
#include "app/window/ToolsPage.h"
#include "crawl/CrawlHooks.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/fetch/ToolFetch.h"
#include "foundation/PrefsKey.h"
#include "foundation/Prefs.h"
#include "foundation/RunTool.h"
#include "maps/PageTypeImages.h"
#include "platform/SettingsStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using window_test::Control;
using window_test::ModalAnswers;
using window_test::OpenCheck;
using window_test::PumpUntil;
using window_test::RecordedReports;
using window_test::WindowApp;

// Casts the modal widget that ModalAnswers hands over to the property sheet, so the tabs and page
// count can be checked; a modal of another kind fails the check here.
CPropSheetEx& Sheet(QWidget* modal)
{
    auto* sheet = dynamic_cast<CPropSheetEx*>(modal);
    EXPECT_NE(sheet, nullptr);
    return *sheet;
}

// Clicks the push button with the given object name; in these tests "ctl1" ends a sheet with
// kDialogOk and "ctl2" with kDialogCancel.
void Press(QWidget& sheet, const char* button)
{
    Control<QPushButton>(sheet, button)->click();
}

// Every value of the settings key and its sub-keys but "LastWrite", as another process sees them.
std::map<std::string, std::string> StoredSettings(const std::string& path)
{
    // Opens a second store on the same file, so the map shows what was really written and not what
    // the running window holds in memory.
    SettingsStore store(path);
    std::map<std::string, std::string> values;
    // No settings key yet gives an empty map.
    const std::optional<SettingsKeyId> key = store.FindKey(kSettingsKeyPath);
    if (!key)
        return values;
    // Keys each value by its name, prefixed with "sub\" for values in a sub-key, and joins type,
    // dword and bytes with colons; "LastWrite" is left out, so two reads compare equal only on the
    // other values.
    auto read = [&](SettingsKeyId at, const std::string& prefix) {
        for (const std::string& name : store.ListValueNames(at))
            if (std::optional<StoredValue> value = store.QueryValue(at, name); value && name != "LastWrite")
                values[prefix + name] = std::to_string(value->type) + ":" + std::to_string(value->dword) + ":" + value->bytes;
    };
    read(*key, "");
    // Only one level of sub-keys is read.
    for (const std::string& sub : store.ListSubKeyNames(*key))
        if (std::optional<SettingsKeyId> subKey = store.FindKey(sub, *key))
            read(*subKey, sub + "\\");
    return values;
}

TEST(Sheets, OptionsWriteOnOkOnly)
{
    // Each test starts its own window app, so every one works on its own sandboxed settings file.
    WindowApp app;
    ASSERT_TRUE(app.started);
    CPrefs& prefs = GetGlobalPrefs();
    // Known starting values, saved, so the snapshot below has something to compare against after
    // Cancel.
    prefs.blockedUrlList.SetItems({"x"});
    prefs.useDirPaths = 1;
    prefs.Save();
    const std::map<std::string, std::string> before = StoredSettings(app.Sandbox().SettingsPath());

    // Edits on every tab but Tools, then Cancel: nothing changes, in the object or the store.
    ModalAnswers answers;
    // The same edits are made for the Cancel run and for the OK run, so the only difference
    // between the two runs is the button pressed.
    auto edit = [&](CPropSheetEx& sheet) {
        EXPECT_EQ(sheet.PageCount(), 6);
        EXPECT_EQ(sheet.Tabs()->tabText(5), "Tools");
        auto* blocked = Control<QPlainTextEdit>(sheet, "ctl10052");
        EXPECT_EQ(blocked->toPlainText(), "x\n");
        // The cursor starts at the beginning of the list and not after the last line.
        EXPECT_EQ(blocked->textCursor().position(), 0);
        // Worked example: lines "a", "", "a", "b" become {"a", "b"}; the blank line is dropped and
        // the second "a" is removed and added again, which leaves it before "b".
        blocked->setPlainText("a\n\na\nb\n");
        // Worked example: scheme and path are cut, so the lines give h, h, h:8080, f, nothing,
        // nothing, h; the empty results are dropped and the last "h" moves to the end, giving
        // {"h:8080", "f", "h"}.
        Control<QPlainTextEdit>(sheet, "ctl10066")->setPlainText("HTTP://h/shop\nh/x\nhttps://h:8080/y\nftp://f\nhttp://\n  \nh\n");
        // The box is shown as the inverse of useDirPaths, so with useDirPaths = 1 it starts
        // unchecked and checking it writes 0.
        auto* upward = Control<QCheckBox>(sheet, "ctl10067");
        EXPECT_FALSE(upward->isChecked());
        upward->setChecked(true);
        Control<QCheckBox>(sheet, "ctl10053")->setChecked(false);
        Control<QLineEdit>(sheet, "ctl10213")->setText("77");
        // The slider counts hundreds, so 5 becomes pageDelay 500.
        Control<QSlider>(sheet, "ctl10054")->setValue(5);
    };
    answers.OnDialog([&](QWidget* modal) {
        edit(Sheet(modal));
        Press(*modal, "ctl2");
    });
    // Pressing Cancel makes RunOptionsSheet return kDialogCancel and leaves the edited values
    // untouched in prefs.
    EXPECT_EQ(RunOptionsSheet(app.Frame()), kDialogCancel);
    EXPECT_EQ(prefs.blockedUrlList.GetItems(), std::vector<std::string>{"x"});
    EXPECT_EQ(prefs.useDirPaths, 1);
    // Saving again after Cancel and finding the store unchanged shows that Cancel left nothing
    // behind to write.
    prefs.Save();
    EXPECT_EQ(StoredSettings(app.Sandbox().SettingsPath()), before);

    // The same edits with OK: taken, and in the store at once.
    answers.OnDialog([&](QWidget* modal) {
        edit(Sheet(modal));
        Press(*modal, "ctl1");
    });
    EXPECT_EQ(RunOptionsSheet(app.Frame()), kDialogOk);
    EXPECT_EQ(prefs.blockedUrlList.GetItems(), (std::vector<std::string>{"a", "b"}));
    // A repeated entry is removed and added again: it moves to its last place.
    EXPECT_EQ(prefs.subsiteUrlList.GetItems(), (std::vector<std::string>{"h:8080", "f", "h"}));
    EXPECT_EQ(prefs.useDirPaths, 0);
    EXPECT_EQ(prefs.useRobotProtocol, 0);
    EXPECT_EQ(prefs.maxIssueCount, 77);
    EXPECT_EQ(prefs.pageDelay, 500);
    // No Save is called here, so these values can only have been written by the sheet's OK.
    const std::map<std::string, std::string> after = StoredSettings(app.Sandbox().SettingsPath());
    EXPECT_EQ(after.at("MaxIssueCount"), "4:77:");
    EXPECT_EQ(after.at("UseDirPaths"), "4:0:");
    EXPECT_TRUE(answers.AllUsed());
}

TEST(Sheets, AdvancedPage)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CPrefs& prefs = GetGlobalPrefs();
    // Stored values the sliders cannot show: 999999 lies above the delay slider's top and 0 below
    // the timeout slider's bottom.
    prefs.crawlDepth = kExploreWholeSite;
    prefs.pageDelay = 999999;
    prefs.pageTimeout = 0;
    prefs.userAgent = 0;
    RecordedReports reports;
    ModalAnswers answers;
    // Stays -1 unless the message hook below runs.
    int32_t agentAtNotice = -1;
    answers.OnDialog([&](QWidget* modal) {
        CPropSheetEx& sheet = Sheet(modal);
        // RunOptionsSheet was asked for page index 4.
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 4) << "opened at the page asked for";
        auto* delay = Control<QSlider>(sheet, "ctl10054");
        auto* timeout = Control<QSlider>(sheet, "ctl10060");
        // Stored values outside the sliders' ranges are clamped.
        EXPECT_EQ(delay->value(), 100);
        EXPECT_EQ(timeout->value(), 10);
        delay->setValue(5);
        // The timeout slider counts seconds: 90 is shown as 1:30 and written as pageTimeout 90000.
        timeout->setValue(90);
        EXPECT_EQ(Control<QLabel>(sheet, "ctl10061")->text(), "0.5 secs delay per page");
        EXPECT_EQ(Control<QLabel>(sheet, "ctl10062")->text(), "1:30 min:sec");
        auto* depth = Control<QLineEdit>(sheet, "ctl10064");
        // With "whole site" chosen the depth field is disabled and shows 3 rather than
        // kExploreWholeSite.
        EXPECT_TRUE(Control<QRadioButton>(sheet, "ctl10089")->isChecked());
        EXPECT_FALSE(depth->isEnabled());
        EXPECT_EQ(depth->text(), "3");
        EXPECT_TRUE(Control<QRadioButton>(sheet, "ctl10219")->text().startsWith("Compatible: "));
        // The other button with 13: refused on the Advanced tab, the sheet stays.
        Control<QRadioButton>(sheet, "ctl10090")->setChecked(true);
        EXPECT_TRUE(depth->isEnabled());
        // The sheet is moved to another tab first, so that the refusal below has to bring the
        // Advanced tab back.
        sheet.Tabs()->setCurrentIndex(0);
        depth->clear();
        QTest::keyClicks(depth, "13");
        EXPECT_EQ(depth->text(), "13") << "a value out of range stays typed";
        Press(sheet, "ctl1");
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 4);
        // Exactly one report so far: the range message for 13, from a depth field that takes 1 to
        // 12.
        EXPECT_EQ(reports.texts, std::vector<std::string>{"Enter a whole number from 1 to 12."});
        depth->setText("12");
        Control<QRadioButton>(sheet, "ctl10220")->setChecked(true);
        // Replaces the message-box hook so the user-agent notice is recorded along with the
        // userAgent value at that moment; returning 1 lets the OK go on.
        SetMessageBoxHook([&](const std::string& text, unsigned style) {
            reports.texts.push_back(text);
            reports.styles.push_back(style);
            agentAtNotice = GetGlobalPrefs().userAgent;
            return 1;
        });
        Press(sheet, "ctl1");
    });
    // The index 4 opens the sheet on the Advanced tab.
    EXPECT_EQ(RunOptionsSheet(app.Frame(), 4), kDialogOk);
    EXPECT_EQ(prefs.pageDelay, 500);
    EXPECT_EQ(prefs.pageTimeout, 90000);
    EXPECT_EQ(prefs.crawlDepth, 12);
    EXPECT_EQ(prefs.userAgent, 1);
    ASSERT_EQ(reports.texts.size(), 2u);
    EXPECT_NE(reports.texts[1].find("Changing the user agent"), std::string::npos);
    EXPECT_EQ(reports.styles[1] & 0xF0u, 0x30u);
    // userAgent was still 0 while the notice was shown, so the new value is written only after the
    // notice.
    EXPECT_EQ(agentAtNotice, 0) << "the notice comes before the write";

    // Whole site kept on OK; the depth's odd value shown as it is.
    prefs.crawlDepth = kExploreWholeSite;
    answers.OnDialog([&](QWidget* modal) { Press(*modal, "ctl1"); });
    // A start page of 99 has no tab of its own; the sheet still opens and OK still works.
    EXPECT_EQ(RunOptionsSheet(app.Frame(), 99), kDialogOk);
    EXPECT_EQ(prefs.crawlDepth, kExploreWholeSite);
    // 40 is not kExploreWholeSite, so the depth field is live and holds a value out of the 1 to 12
    // range.
    prefs.crawlDepth = 40;
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(Control<QLineEdit>(*modal, "ctl10064")->text(), "40");
        Press(*modal, "ctl1");
        // OK is refused on 40 as it was on 13; only Cancel can close the sheet, and crawlDepth
        // stays 40.
        EXPECT_TRUE(modal->isVisible());
        Press(*modal, "ctl2");
    });
    EXPECT_EQ(RunOptionsSheet(app.Frame(), 4), kDialogCancel);
    EXPECT_EQ(prefs.crawlDepth, 40);
}

TEST(Sheets, LinksShowTheInverseOfDirPaths)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CPrefs& prefs = GetGlobalPrefs();
    ModalAnswers answers;
    // Both starting values are run, so the inversion is checked in both directions.
    for (int32_t dirPaths : {0, 1}) {
        prefs.useDirPaths = dirPaths;
        answers.OnDialog([&](QWidget* modal) {
            auto* upward = Control<QCheckBox>(*modal, "ctl10067");
            EXPECT_EQ(upward->isChecked(), dirPaths == 0);
            upward->setChecked(!upward->isChecked());
            Press(*modal, "ctl1");
        });
        // Index 2 opens the sheet on the tab that holds this check box.
        EXPECT_EQ(RunOptionsSheet(app.Frame(), 2), kDialogOk);
        EXPECT_EQ(prefs.useDirPaths, dirPaths == 0 ? 1 : 0);
    }
}

TEST(Sheets, ToolsPageTakesOnlyRunnablePrograms)
{
    WindowApp app;
    ASSERT_TRUE(app.started);
    CPrefs& prefs = GetGlobalPrefs();
    // An empty tool list, so both rows start with the placeholder text and the first accepted tool
    // lands at index 0.
    prefs.toolPaths.SetItems({});
    TempDir dir;
    const std::string text = dir / "notes.txt";
    std::ofstream(text) << "x";
    RecordedReports reports;
    // The page is built on its own, outside any sheet, and ChooseTool is called directly, so no
    // file dialog opens.
    CToolsPage page(prefs);
    page.Load();
    QTreeWidget& list = *page.List();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.topLevelItem(0)->text(0), "Edit");
    EXPECT_EQ(list.topLevelItem(1)->text(0), "View Source");
    EXPECT_EQ(list.topLevelItem(0)->text(1), "Use Browse to choose a tool.");
    EXPECT_EQ(list.headerItem()->text(0), "Tool");
    auto* browse = Control<QPushButton>(page, "ctl10076");
    // Selecting a row enables Browse.
    list.topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(browse->isEnabled());

    // Both a plain text file and a directory are refused, each with the same report, and the tool
    // list stays empty.
    for (const std::string& refused : {text, dir.Path().string()}) {
        EXPECT_FALSE(page.ChooseTool(refused));
        EXPECT_EQ(prefs.toolPaths.GetCount(), 0u);
    }
    EXPECT_EQ(reports.texts, std::vector<std::string>(2, "The chosen file is not a program that can be run."));
    // QV_RECORD_TOOL is a program that can be run, so it is taken for the selected row 0 and shown
    // in place of the placeholder.
    EXPECT_TRUE(page.ChooseTool(QV_RECORD_TOOL));
    EXPECT_EQ(*prefs.toolPaths.GetAt(0), QV_RECORD_TOOL);
    EXPECT_EQ(list.topLevelItem(0)->text(1), QV_RECORD_TOOL);
    // Only the Edit row has a tool now.
    EXPECT_TRUE(HasTool(0));
    EXPECT_FALSE(HasTool(1));
    // Written at once: another process sees it.
    EXPECT_NE(StoredSettings(app.Sandbox().SettingsPath()).at("Tool Paths\\Tool1").find(QV_RECORD_TOOL),
              std::string::npos);
    // The selected row is kept for the next page.
    CToolsPage again(prefs);
    // A new page on the same prefs loads with the row that was selected last time already selected
    // again.
    again.Load();
    EXPECT_TRUE(again.List()->topLevelItem(0)->isSelected());
}

TEST(Sheets, SiteProperties)
{
    // OpenCheck starts the window; the first sheet is shown before any document is open.
    OpenCheck check;
    ASSERT_TRUE(check.app.started);
    ModalAnswers answers;
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Site Properties");
        // With no document loaded the location label shows "Not saved yet."
        EXPECT_EQ(Control<QLabel>(*modal, "ctl10058")->text(), "Not saved yet.");
        Press(*modal, "ctl2");
    });
    ShowSiteProperties(check.app.Frame(), 0);

    ASSERT_TRUE(check.Open());
    answers.OnDialog([&](QWidget* modal) {
        CPropSheetEx& sheet = Sheet(modal);
        // Asked for page 7, which lies past the last tab; the sheet opens on the last page, index
        // 1.
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 1) << "the last page";
        EXPECT_EQ(Control<QLabel>(sheet, "ctl10058")->text().toStdString(),
                  std::filesystem::path(window_test::FixtureDocument()).parent_path().string());
        // The size label is compared with the fixture file's own size from stat, shown as "N
        // bytes".
        struct stat info {};
        ::stat(window_test::FixtureDocument().c_str(), &info);
        EXPECT_EQ(Control<QLabel>(sheet, "ctl10059")->text().toStdString(), std::to_string(info.st_size) + " bytes");
        EXPECT_EQ(Control<QLabel>(sheet, "ctl10057")->text().toInt(), GetWeb().CountPages());
        auto* list = Control<CErrList>(sheet, "ctl10038");
        // One top-level problem group, whose children are the broken pages of the fixture.
        EXPECT_EQ(list->topLevelItemCount(), 1);
        EXPECT_GT(list->topLevelItem(0)->childCount(), 0) << "the fixture's broken pages";
        Press(sheet, "ctl1");
    });
    // The same sheet opened through the function GetSitePropertiesSheet returns, not through
    // ShowSiteProperties.
    GetSitePropertiesSheet()(7);

    // The crawl-problems dialog lists the problems in the same list.
    answers.OnDialog([&](QWidget* modal) {
        // The same list control name as on the sheet.
        auto* list = Control<CErrList>(*modal, "ctl10038");
        EXPECT_GT(list->topLevelItemCount(), 0);
        Press(*modal, "ctl1");
    });
    ShowCrawlProblems();
    EXPECT_TRUE(answers.AllUsed());
}

TEST(Sheets, PageProperties)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CPageSheets sheets(check.frame);
    CPage* page = nullptr;
    // The first page with status 200 below depth 1.
    GetWeb().ForEachPage([&](CPage& each) {
        if (page == nullptr && each.GetStatus() == 200 && each.GetDepth() > 1)
            page = &each;
    });
    ASSERT_NE(page, nullptr);
    ModalAnswers answers;

    // A title that is no valid UTF-8 and holds markup stays as it is when left alone.
    const std::string oddTitle = "a\xFF<b>\x01";
    page->SetTitle(oddTitle);
    answers.OnDialog([&](QWidget* modal) { Press(*modal, "ctl1"); });
    EXPECT_TRUE(sheets.PageProperties(*page, 0).accepted);
    EXPECT_EQ(page->GetTitle().str(), oddTitle);

    // The sheet of a page being made: "New Page", the general page alone.
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "New Page");
        EXPECT_EQ(Sheet(modal).PageCount(), 1);
        Press(*modal, "ctl2");
    });
    EXPECT_FALSE(sheets.NewPage(*page).accepted);

    // A page the user made: no issues page.
    const int32_t status = page->GetStatus();
    // Status 1003 stands for a page the user made, per the comment above; its sheet has one page.
    // The real status is put back afterwards so the later checks see the page as fetched.
    page->SetStatus(1003);
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(Sheet(modal).PageCount(), 1);
        Press(*modal, "ctl2");
    });
    EXPECT_FALSE(sheets.PageProperties(*page, 1).accepted);
    page->SetStatus(status);

    // Stock picture 3, then edits and OK: the address moves in the index.
    page->SetStockImageIndex(3);
    const std::string oldAddress = page->GetUrl().str();
    const std::string newAddress = page->GetSite()->GetStartLink().GetRootUrl() + "/moved-here.htm";
    answers.OnDialog([&](QWidget* modal) {
        CPropSheetEx& sheet = Sheet(modal);
        EXPECT_EQ(sheet.PageCount(), 2);
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
        auto* combo = Control<QComboBox>(sheet, "ctl10136");
        EXPECT_EQ(combo->currentData().toInt(), 3);
        // The label beside the combo shows the name of the chosen picture.
        EXPECT_EQ(Control<QLabel>(sheet, "ctl10137")->text(), combo->currentText());
        EXPECT_EQ(Control<QLabel>(sheet, "ctl10001")->text(), "OK");
        // This field holds at most 255 characters.
        EXPECT_EQ(Control<QLineEdit>(sheet, "ctl10029")->maxLength(), 255);
        Control<QLineEdit>(sheet, "ctl10031")->setText("New <b>title</b>");
        Control<QLineEdit>(sheet, "ctl10000")->setText(QString::fromStdString(newAddress));
        // Checking this box sets kPageRefetch on the page.
        Control<QCheckBox>(sheet, "ctl10036")->setChecked(true);
        auto* list = Control<CErrList>(sheet, "ctl10038");
        EXPECT_EQ(list->topLevelItem(0)->text(0), "No problems were found.");
        Press(sheet, "ctl1");
    });
    // Opened on page 0, the general page.
    const PageSheetResult result = sheets.PageProperties(*page, 0);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.stockImage, 3);
    EXPECT_EQ(page->GetTitle().str(), "New <b>title</b>");
    EXPECT_TRUE(page->HasFlag(kPageRefetch));
    EXPECT_EQ(page->GetUrl().str(), newAddress);
    // Probing both addresses shows that the link index was moved: the new address finds the page's
    // own link and the old one does not.
    CLink probeNew(LinkNormal, newAddress, nullptr);
    EXPECT_EQ(probeNew.FindKnownLink(), page->FindOwnLink());
    CLink probeOld(LinkNormal, oldAddress, nullptr);
    EXPECT_NE(probeOld.FindKnownLink(), page->FindOwnLink());

    // A broken page with a thumbnail: its status and dates, the combo on its own picture; Cancel
    // changes nothing.
    CPage* broken = nullptr;
    // The first broken page, which gets a 60 by 44 thumbnail so the combo starts on entry 0.
    GetWeb().ForEachPage([&](CPage& each) {
        if (broken == nullptr && each.GetStatus() == 404)
            broken = &each;
    });
    ASSERT_NE(broken, nullptr);
    const std::string title = broken->GetTitle().str();
    broken->SetThumbnail(std::make_unique<Dib8>(60, 44));
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(Sheet(modal).Tabs()->currentIndex(), 1);
        EXPECT_EQ(Control<QLabel>(*modal, "ctl10001")->text().toStdString(), broken->GetStatusText());
        // This date label shows "Never".
        EXPECT_EQ(Control<QLabel>(*modal, "ctl10079")->text(), "Never");
        auto* combo = Control<QComboBox>(*modal, "ctl10136");
        // The combo lists every page type.
        EXPECT_EQ(combo->count(), kPageTypeCount);
        EXPECT_EQ(combo->currentData().toInt(), 0) << "its own picture";
        Control<QLineEdit>(*modal, "ctl10031")->setText("changed");
        Press(*modal, "ctl2");
    });
    // Opened on page 1; the title edited before Cancel is thrown away.
    EXPECT_FALSE(sheets.PageProperties(*broken, 1).accepted);
    EXPECT_EQ(broken->GetTitle().str(), title);
}

TEST(Sheets, IssueListMenu)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    CPage* ok = nullptr;
    CPage* broken = nullptr;
    // Finds one fetched page and one broken page in the same pass over the web.
    GetWeb().ForEachPage([&](CPage& each) {
        if (ok == nullptr && each.GetStatus() == 200)
            ok = &each;
        if (broken == nullptr && each.GetStatus() == 404)
            broken = &each;
    });
    ASSERT_TRUE(ok != nullptr && broken != nullptr);
    // Edit gets the recording tool; View Source gets an empty path and so stays disabled in the
    // menu.
    GetGlobalPrefs().toolPaths.SetItems({QV_RECORD_TOOL, ""});
    TempDir dir;
    const std::string record = dir / "record";
    const std::string pageFile = dir / "page.htm";
    std::ofstream(pageFile) << "<html></html>";
    // The recording tool writes into this file, which is how the test sees that it ran.
    ScopedEnv recordFile("QV_RECORD_FILE", record.c_str());
    // Every fetch for a tool returns status 200 and the local page file, so no server is needed.
    SetToolFetchHook([&](const std::string&) { return FetchedFile{200, pageFile}; });

    CErrList list;
    // The third row names page id 999999, which is not in the fixture: the "gone page".
    list.Fill({{"ok page", kIssueImageAddress, ok->GetPageId(), false, true, {}},
               {"broken page", kIssueImageAddress, broken->GetPageId(), false, true, {}},
               {"gone page", kIssueImageAddress, 999999, false, true, {}}});
    // Sized and shown so that mapToGlobal and visualItemRect give real places.
    list.resize(400, 300);
    list.show();
    std::map<std::string, bool> states;
    // The menu runs its own event loop inside ShowMenu, so the check is queued beforehand with a
    // zero timer; it waits for the menu, records each action's text and enabled state, triggers
    // the action with the given object name, if any, and closes the menu.
    auto track = [&](int row, const char* choose) {
        states.clear();
        QTimer::singleShot(0, [&, choose] {
            PumpUntil([&] { return list.ShownMenu() != nullptr && list.ShownMenu()->isVisible(); });
            QMenu* menu = list.ShownMenu();
            if (menu == nullptr)
                return;
            for (QAction* action : menu->actions())
                states[action->text().toStdString()] = action->isEnabled();
            if (choose != nullptr)
                if (auto* action = menu->findChild<QAction*>(QString::fromLatin1(choose)))
                    action->trigger();
            menu->close();
        });
        list.ShowMenu(list.topLevelItem(row), list.mapToGlobal(QPoint(5, 5)));
    };
    // On the broken row every entry is disabled.
    track(1, nullptr);
    EXPECT_EQ(states, (std::map<std::string, bool>{{"&Open", false}, {"&Edit", false}, {"View &Source", false}}));
    // On the row of a missing page, Open is disabled and the command chosen has nothing to act on.
    track(2, "cmd32794");
    EXPECT_FALSE(states["&Open"]) << "a page gone: nothing";
    // On the fetched page, Open and Edit are enabled; the command chosen here has to start the
    // tool on the fetched file, as the checks below show.
    track(0, "cmd32812");
    EXPECT_EQ(states, (std::map<std::string, bool>{{"&Open", true}, {"&Edit", true}, {"View &Source", false}}));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(record); }));
    // Lowercase hex of the page file's path, two digits a byte: '/' (0x2f) becomes "2f"; the
    // tool's record must hold this text.
    std::string hex;
    for (const unsigned char c : pageFile) {
        static const char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    ASSERT_TRUE(PumpUntil([&] {
        std::ifstream recorded(record);
        const std::string text((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
        return text.find(hex) != std::string::npos;
    })) << "the tool ran on the page's file";
    // Called before the test's locals go away; the lambda set above holds pageFile by reference.
    RegisterToolFetchHook();

    // A double-click opens the page in the main browser (its server is gone: the load's error).
    RecordedReports reports;
    // Either outcome is allowed: a navigation to the page's address, or the load error when the
    // fixture's server is gone.
    const size_t before = check.app.View()->navigations.size();
    const QRect place = list.visualItemRect(list.topLevelItem(0));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, place.center());
    if (check.app.View()->navigations.size() > before)
        EXPECT_EQ(check.app.View()->navigations.back().first, ok->GetUrl().str());
    else
        EXPECT_EQ(reports.texts, std::vector<std::string>{"The file cannot be found.\r\n"});
}

} // namespace

namespace {

// The tree pane's Properties and Page Issues open the sheets; OK schedules the map's regeneration.
TEST(Sheets, TreePaneOpensTheSheets)
{
    OpenCheck check;
    ASSERT_TRUE(check.Open());
    ModalAnswers answers;
    // With the root selected, the site sheet opens from the command with id 32840 and starts on
    // page 1.
    check.Select(check.tree->RootItem());
    ASSERT_TRUE(check.Action(32792).isEnabled());
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Site Properties");
        EXPECT_EQ(Sheet(modal).Tabs()->currentIndex(), 1);
        Press(*modal, "ctl2");
    });
    check.Action(32840).trigger();

    // The first tree item whose page lies deeper than 1.
    QTreeWidgetItem* item = check.Item([](const CPage& page, const QTreeWidgetItem&) { return page.GetDepth() > 1; });
    ASSERT_NE(item, nullptr);
    check.Select(item);
    ASSERT_TRUE(check.Action(32792).isEnabled());
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Page Properties");
        // This field sets the page's short title, which the tree item shows.
        Control<QLineEdit>(*modal, "ctl10029")->setText("Shorter");
        Press(*modal, "ctl1");
    });
    check.Action(32792).trigger();
    EXPECT_TRUE(answers.AllUsed());
    EXPECT_EQ(CMapTreeView::PageOf(item)->GetShortTitle().str(), "Shorter");
    // Advancing the test timer by 900 lets the regeneration scheduled by OK run, and it runs once.
    check.timer->Advance(900);
    EXPECT_EQ(check.tree->RegenerationCount(), 1);
}

} // namespace
