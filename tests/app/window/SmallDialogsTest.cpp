// Edit Name, Find Page and Open Location on the real widgets, their controls found by name.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "app/window/CheckWizardDlg.h"
#include "app/window/EditNameDlg.h"
#include "app/window/FindPageDialog.h"
#include "app/window/LocationDlg.h"
#include "app/window/ProbsDlg.h"
#include "crawl/CrawlHooks.h"
#include "foundation/Error.h"
#include "foundation/PrefsList.h"
#include "foundation/RunState.h"

namespace {

using window_test::Control;
using window_test::ModalAnswers;
using window_test::RecordedReports;

CPrefsOsStrList RecentList(int count)
{
    CPrefsOsStrList list("Recent URL List", "Url");
    for (int i = 0; i < count; ++i)
        list.Add("http://site" + std::to_string(i) + "/");
    return list;
}

TEST(SmallDialogs, CancelAtOnceInAnAutomaticRun)
{
    // In an automatic run each DoModal returns kDialogCancel at once, without showing the dialog
    // or calling its callbacks.
    SetAutomaticRun(true);
    CPrefsOsStrList recent = RecentList(1);
    bool navigated = false;
    CEditNameDlg name("n");
    CFindPageDialog find([](const std::string&, bool) { return std::optional<FoundPage>(); });
    CLocationDlg location(recent, [&](const std::string&) { navigated = true; });
    CCheckWizardDlg wizard({}, "http://x/", nullptr);
    EXPECT_EQ(wizard.DoModal(), kDialogCancel);
    EXPECT_EQ(name.DoModal(), kDialogCancel);
    EXPECT_EQ(find.DoModal(), kDialogCancel);
    EXPECT_EQ(location.DoModal(), kDialogCancel);
    // Switched back before the checks, so a failed check cannot leave later tests in automatic
    // mode.
    SetAutomaticRun(false);
    EXPECT_FALSE(wizard.isVisible() || name.isVisible() || find.isVisible() || location.isVisible());
    EXPECT_FALSE(navigated);
}

TEST(SmallDialogs, EditNameCutsAndAnswersTheTypedText)
{
    // 254 characters then "é": cut after the whole "é".
    CEditNameDlg longName(std::string(254, 'n') + "\xC3\xA9" + std::string(45, 'x'));
    auto* edit = Control<QLineEdit>(longName, "ctl10224");
    EXPECT_EQ(edit->text().size(), 255);
    EXPECT_EQ(longName.GetName(), std::string(254, 'n') + "\xC3\xA9");

    CEditNameDlg dialog("old");
    EXPECT_EQ(dialog.windowTitle(), "Edit Name");
    ModalAnswers answers;
    answers.OnDialog([&](QWidget*) {
        auto* field = Control<QLineEdit>(dialog, "ctl10224");
        EXPECT_EQ(field->text(), "old");
        field->clear();
        // 300 characters are typed, but the field takes only the first 255.
        QTest::keyClicks(field, QString(300, u'z'));
        EXPECT_EQ(field->text().size(), 255) << "typing stops at the limit";
        field->setText(QStringLiteral("new name"));
        QTest::mouseClick(Control<QPushButton>(dialog, "ctl1"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), kDialogOk);
    EXPECT_EQ(dialog.GetName(), "new name");
}

TEST(SmallDialogs, FindPageAsksTheFinderAndShowsWhatItFound)
{
    RecordedReports reports;
    struct Call {
        std::string text;
        bool backwards;
    };
    std::vector<Call> calls;
    std::optional<FoundPage> answer;
    // The kept text is shared by every instance, so it is cleared first to start the test with an
    // empty field.
    CFindPageDialog::SetKeptText("");
    CFindPageDialog dialog([&](const std::string& text, bool backwards) {
        calls.push_back({text, backwards});
        // The finder runs while the dialog has set a wait cursor, and that cursor is gone again
        // once the search is over.
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "a wait cursor while searching";
        return answer;
    });
    dialog.show();
    auto* edit = Control<QLineEdit>(dialog, "ctl10000");
    auto* next = Control<QPushButton>(dialog, "ctl1");
    auto* prev = Control<QPushButton>(dialog, "ctl3");
    auto* title = Control<QLabel>(dialog, "ctl10230");
    auto* address = Control<QLabel>(dialog, "ctl10229");
    EXPECT_TRUE(next->isDefault());

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(calls.empty()) << "an empty text searches nothing";

    // Characters that look like a pattern are passed to the finder unchanged.
    edit->setText(QStringLiteral("a[1]/.*é"));
    answer = FoundPage{"http://x/a", "Page A"};
    QTest::mouseClick(next, Qt::LeftButton);
    // A title equal to its address is not shown, and the label is cleared instead of keeping "Page
    // A".
    answer = FoundPage{"http://x/b", "http://x/b"};
    QTest::mouseClick(prev, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "a[1]/.*é");
    EXPECT_FALSE(calls[0].backwards);
    EXPECT_TRUE(calls[1].backwards);
    EXPECT_EQ(address->text(), "http://x/b");
    EXPECT_EQ(title->text(), "") << "no earlier title beside a new address";

    answer = FoundPage{"http://x/a", "Page A"};
    QTest::mouseClick(next, Qt::LeftButton);
    answer.reset();
    // A failed search reports once, keeps the labels of the last page found and leaves the dialog
    // open.
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find("No matching pages were found."), std::string::npos);
    EXPECT_EQ(reports.styles[0] & 0xF0, 0x30u);
    EXPECT_EQ(address->text(), "http://x/a");
    EXPECT_EQ(title->text(), "Page A");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The text is kept for the next opening.
    CFindPageDialog again([](const std::string&, bool) { return std::optional<FoundPage>(); });
    EXPECT_EQ(Control<QLineEdit>(again, "ctl10000")->text(), "a[1]/.*é");
    CFindPageDialog::SetKeptText("");
}

TEST(SmallDialogs, OpenLocationStoresAndNavigates)
{
    // Each case gives the starting list length, the typed text, the run state, the expected
    // navigations and the expected list length afterwards.
    struct Case {
        const char* name;
        int entries;
        std::string typed;
        int runState;
        std::vector<std::string> navigated;
        size_t count;
    } cases[] = {
        {"new text", 10, "x", kRunIdle, {"x"}, 10},
        {"existing entry moves", 10, "http://site5/", kRunIdle, {"http://site5/"}, 10},
        {"empty text", 3, "", kRunIdle, {}, 3},
        {"exiting", 3, "y", kRunExiting, {}, 4},
        {"too long", 0, std::string(300, 'u'), kRunIdle, {std::string(255, 'u')}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrefsOsStrList recent = RecentList(c.entries);
        const std::vector<std::string> before = recent.GetItems();
        std::vector<std::string> navigated;
        CLocationDlg dialog(recent, [&](const std::string& address) { navigated.push_back(address); });
        EXPECT_EQ(dialog.windowTitle(), "Open Location");
        CRunState state;
        state.Set(c.runState);
        // Makes this run state the current one while the case runs.
        CScopedRunState scoped(state);
        ModalAnswers answers;
        answers.OnDialog([&](QWidget*) {
            auto* combo = Control<QComboBox>(dialog, "ctl10000");
            EXPECT_EQ(combo->count(), c.entries);
            combo->lineEdit()->clear();
            QTest::keyClicks(combo->lineEdit(), QString::fromStdString(c.typed));
            QTest::mouseClick(Control<QPushButton>(dialog, "ctl1"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.DoModal(), kDialogOk);
        EXPECT_EQ(navigated, c.navigated);
        EXPECT_EQ(recent.GetCount(), c.count);
        if (c.typed.empty()) {
            EXPECT_EQ(recent.GetItems(), before);
        } else {
            // The stored entry is the cut text when a navigation happened, and the typed text
            // otherwise.
            const std::string stored = c.navigated.empty() ? c.typed : c.navigated.front();
            EXPECT_EQ(recent.GetItems().front(), stored);
            EXPECT_EQ(std::count(recent.GetItems().begin(), recent.GetItems().end(), stored), 1);
        }
    }
}

TEST(SmallDialogs, OpenLocationOpensAnEntryPickedFromTheList)
{
    CRunState state;
    state.Set(kRunIdle);
    CScopedRunState scoped(state);
    CPrefsOsStrList recent = RecentList(3);
    // A 1000-character entry, to check the cut to 255 in the drop-down list.
    recent.SetAt(2, std::string(1000, 'l'));
    std::vector<std::string> navigated;
    CLocationDlg dialog(recent, [&](const std::string& address) { navigated.push_back(address); });
    auto* combo = Control<QComboBox>(dialog, "ctl10000");
    EXPECT_EQ(combo->itemText(2).size(), 255) << "a long stored entry is cut";
    ModalAnswers answers;
    answers.OnDialog([&](QWidget*) {
        // Picking an entry from the open list is enough to accept the dialog; the reject is only a
        // fallback that ends the modal if the pick did not, and then the OK check fails.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        const QRect rect = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        if (dialog.isVisible())
            dialog.reject();
    });
    EXPECT_EQ(dialog.DoModal(), kDialogOk);
    EXPECT_EQ(navigated, std::vector<std::string>{"http://site1/"});
    // The picked entry moves to the front of the recent list.
    EXPECT_EQ(recent.GetItems().front(), "http://site1/");
}

TEST(SmallDialogs, NewSiteCheckListsChoosesAndKeepsTheChoice)
{
    const std::vector<std::string> recent{"http://a/", "http://b/", "http://c/"};
    int rulesRuns = 0;
    {
        // A start address that is not in the list is put at the top, so there are 4 entries.
        CCheckWizardDlg dialog(recent, "http://new/", [&] { ++rulesRuns; });
        auto* combo = Control<QComboBox>(dialog, "ctl10000");
        ASSERT_EQ(combo->count(), 4);
        EXPECT_EQ(combo->itemText(0), "http://new/");
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_TRUE(Control<QRadioButton>(dialog, "ctl10089")->isChecked()) << "the entire site at first";
        auto* rules = Control<QPushButton>(dialog, "ctl10233");
        EXPECT_TRUE(rules->isEnabled());
        ModalAnswers answers;
        answers.OnDialog([&](QWidget*) {
            // The rules button runs the callback it was given, once.
            QTest::mouseClick(rules, Qt::LeftButton);
            Control<QRadioButton>(dialog, "ctl10091")->setChecked(true);
            QTest::mouseClick(Control<QPushButton>(dialog, "ctl1"), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.DoModal(), kDialogOk);
        EXPECT_EQ(rulesRuns, 1);
        EXPECT_EQ(dialog.GetStartAddress(), "http://new/");
        // Choosing this radio button gives kCheckPageAndLinks, which is kept for the next dialog.
        EXPECT_EQ(dialog.GetPageChoice(), kCheckPageAndLinks);
    }
    {
        // A start text already listed is not added again; Cancel keeps the old choice.
        CCheckWizardDlg dialog(recent, "http://b/", nullptr);
        auto* combo = Control<QComboBox>(dialog, "ctl10000");
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->currentText(), "http://b/");
        // With no callback the rules button is disabled.
        EXPECT_FALSE(Control<QPushButton>(dialog, "ctl10233")->isEnabled());
        // Starts on the choice kept from the OK above.
        EXPECT_TRUE(Control<QRadioButton>(dialog, "ctl10091")->isChecked());
        ModalAnswers answers;
        answers.OnDialog([&](QWidget*) {
            Control<QRadioButton>(dialog, "ctl10090")->setChecked(true);
            dialog.reject();
        });
        EXPECT_EQ(dialog.DoModal(), kDialogCancel);
    }
    // Cancel does not replace the kept choice, so it is still the one taken with OK.
    EXPECT_EQ(CCheckWizardDlg::KeptPageChoice(), kCheckPageAndLinks);
}

} // namespace

namespace {

TEST(SmallDialogs, CrawlProblemsShowTheFactorysTreeThroughTheHook)
{
    QWidget owner;
    int trees = 0;
    const IssueTreeFactory factory = [&](QWidget* parent) {
        ++trees;
        return new QLabel(QStringLiteral("problem tree"), parent);
    };
    // No factory: no hook, nothing shows.
    SetIssueTreeFactory(nullptr, &owner);
    ShowCrawlProblems();
    EXPECT_EQ(trees, 0);
    SetAutomaticRun(true);
    SetIssueTreeFactory(factory, &owner);
    ShowCrawlProblems();
    SetAutomaticRun(false);
    EXPECT_EQ(trees, 0);

    SetIssueTreeFactory(factory, &owner);
    ModalAnswers answers;
    answers.OnDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Quorvale");
        auto* icon = Control<QLabel>(*dialog, "ctl10023");
        EXPECT_FALSE(icon->pixmap().isNull());
        // The factory's widget stands in the dialog under the list's object name and is shown.
        auto* tree = Control<QLabel>(*dialog, "ctl10038");
        EXPECT_EQ(tree->text(), "problem tree");
        EXPECT_TRUE(tree->isVisible());
        bool text = false;
        // Only the start of the message is checked, on any label in the dialog.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            text = text || label->text().startsWith(QStringLiteral("Some problems were detected during crawling."));
        EXPECT_TRUE(text);
        QTest::mouseClick(Control<QPushButton>(*dialog, "ctl1"), Qt::LeftButton);
    });
    ShowCrawlProblems();
    EXPECT_TRUE(answers.AllUsed());
    EXPECT_EQ(trees, 1);
    // Both are reset so no later test finds the factory or this owner.
    SetIssueTreeFactory(nullptr, nullptr);
}

} // namespace
