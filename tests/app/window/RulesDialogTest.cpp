// The rule options dialog over a form view that the test drives (the page's buttons are its
// calls): OK hands the edited settings to the rule base, Cancel changes nothing, import and
// export of ".qset" files, and files that are no settings file.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RulesDialogFixture.h"
#include "WindowTestSupport.h"
#include "app/DocumentSeams.h"
#include "app/window/RulesDialog.h"
#include "foundation/Error.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/XmlTestSupport.h"

namespace {

using namespace rules_dialog_test;

// What the page would do, played by the test: the shown pages and the handler to click through.
struct FormViewScript {
    // Null until the dialog calls SetHandler; Click dereferences it, so clicks can only run once
    // the dialog has set it.
    IHtmlFormEvents* handler = nullptr;
    std::vector<std::string> shown; // each page's text when it was shown
    // Element ids passed to FocusElement, in the order they came.
    std::vector<std::string> focused;
};

class FakeFormView final : public IHtmlFormView {
public:
    explicit FakeFormView(FormViewScript& script) : m_script(script), m_widget(new QWidget) {}
    // QPointer yields null if the widget was already deleted elsewhere, and deleting null does
    // nothing.
    ~FakeFormView() override { delete m_widget.data(); }

    // The remaining view calls give inert answers that the dialog under test does not need.
    std::optional<std::string> RunScriptSync(std::string_view, int) override { return std::nullopt; }
    void ScrollTo(int, int) override {}
    std::optional<BrowserRect> GetScrollPosition() override { return std::nullopt; }
    bool AppendHtml(std::string_view) override { return false; }
    std::optional<BrowserRect> MeasureDocument() override { return std::nullopt; }
    void* Widget() override { return m_widget.data(); }
    // Reads the file behind the URL, so tests can search each shown page's text.
    bool Show(std::string_view fileUrl) override
    {
        const std::string prefix = "file://";
        EXPECT_EQ(fileUrl.substr(0, prefix.size()), prefix);
        m_script.shown.push_back(ReadFileBytes(std::string(fileUrl.substr(prefix.size()))));
        return true;
    }
    bool IsLoaded() const override { return true; }
    bool LoadFailed() const override { return false; }
    // Keeps the dialog's handler where the test's clicks reach it.
    void SetHandler(IHtmlFormEvents* handler) override { m_script.handler = handler; }
    void FocusElement(std::string_view id) override { m_script.focused.emplace_back(id); }

private:
    FormViewScript& m_script;
    QPointer<QWidget> m_widget;
};

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement; binary mode writes
    // the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each tuple is the control's id, its value, and whether it counts as changed.
FormValues Form(std::initializer_list<std::tuple<const char*, const char*, bool>> controls)
{
    FormValues form;
    for (const auto& [id, value, changed] : controls)
        form.Add(id, value, changed);
    return form;
}

class RulesDialogTest : public ::testing::Test {
protected:
    CRulesDialog::Services Services()
    {
        // The path lambdas read importPath and exportPath when the dialog calls them, so a test
        // sets these before Run.
        return CRulesDialog::Services{
            [this] { return std::make_unique<FakeFormView>(script); },
            [this](QWidget*) { return importPath; },
            [this](QWidget*) { return exportPath; },
        };
    }

    // Runs the dialog; the steps act one after another from within its modal loop, each on the
    // dialog, and the last must end it.
    int Run(std::vector<std::function<void(CRulesDialog&)>> steps)
    {
        CRulesDialog dialog(nullptr, Services());
        size_t next = 0;
        QTimer timer;
        // Each tick runs at most one step, and only while the dialog is shown, so steps come in
        // order with at least 5 ms between them.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (dialog.isVisible() && next < steps.size())
                steps[next++](dialog);
        });
        timer.start(5);
        // DoModal runs its own event loop, and the timer fires inside it.
        const int result = dialog.DoModal();
        // Fails if the dialog ended before every step had run.
        EXPECT_EQ(next, steps.size()) << "the dialog ended early";
        return result;
    }

    std::function<void(CRulesDialog&)> Click(std::function<void(IHtmlFormEvents&)> click)
    {
        // Uses the handler the dialog registered, as it stands when the step runs.
        return [this, click](CRulesDialog&) { click(*script.handler); };
    }

    SmallRuleBase base;
    FormViewScript script;
    std::optional<std::string> importPath;
    std::optional<std::string> exportPath;
    window_test::RecordedReports reports;
    std::vector<std::string>& messages = reports.texts;
    TempDir dir;
};

TEST_F(RulesDialogTest, OkHandsTheChangedSettingsToTheRuleBase)
{
    const int result = Run({Click([](IHtmlFormEvents& page) {
        // Only changed fields count: checking Quiet turns its ignore state from 1 to 0, while the
        // unchanged Silenced and guideline fields keep 2.
        page.Ok(Form({{"check-Quiet", "true", true},
                      {"text-ErrPageWeight", "50", true},
                      {"check-Silenced", "false", false},
                      {"select-AccGuideline", "*", false}}));
    })});
    EXPECT_EQ(result, kDialogOk);
    EXPECT_EQ(GetRuleSet().FindRule("Quiet")->GetIgnoreState(), 0);
    EXPECT_EQ(GetRuleSet().FindRule("Silenced")->GetIgnoreState(), 2);
    EXPECT_EQ(GetRuleSet().FindRuleClass("ACC")->FindCategory("ACC-WCAG22")->state, 2);
    // 50 in the field is stored as 50 × 1024 = 51200.
    EXPECT_EQ(GetGlobalPrefs().maxPageWeight.Get(), 51200);
    ASSERT_EQ(script.shown.size(), 1u);
    // One page was shown, and it has a control for Quiet.
    EXPECT_NE(script.shown[0].find("id=\"check-Quiet\""), std::string::npos);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RulesDialogTest, ARefusedFieldKeepsTheDialogOpenAndCancelChangesNothing)
{
    const std::string before = GetRuleSet().GetPrefsXml();
    bool stayed = false;
    const int result = Run({
        Click([](IHtmlFormEvents& page) {
            // "1e3" is not a whole number, so the whole OK is refused, including the valid Quiet
            // change.
            page.Ok(Form({{"check-Quiet", "true", true}, {"text-ErrPageWeight", "1e3", true}}));
        }),
        [&](CRulesDialog& dialog) {
            // This step runs only while the dialog is visible, so reaching it already means the
            // dialog stayed open.
            stayed = dialog.isVisible();
            script.handler->Cancel();
        },
    });
    EXPECT_EQ(result, kDialogCancel);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(messages, std::vector<std::string>{"Enter a whole number from 0 to 2097151."});
    // Focus moves to the refused field.
    EXPECT_EQ(script.focused, std::vector<std::string>{"text-ErrPageWeight"});
    EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);

    // Escape is Cancel too.
    EXPECT_EQ(Run({[](CRulesDialog& dialog) {
                  // sendEvent delivers the key synchronously, inside the dialog's loop.
                  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                  QApplication::sendEvent(&dialog, &escape);
              }}),
              kDialogCancel);
    EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);
}

TEST_F(RulesDialogTest, ExportImportOkRoundTrip)
{
    const std::string before = GetRuleSet().GetPrefsXml();
    // Exports and then imports the same file.
    exportPath = dir / "Quorvale.qset";
    importPath = exportPath;
    const int result = Run({
        Click([](IHtmlFormEvents& page) {
            page.Export(Form({{"check-Plain", "false", false}}));
        }),
        Click([](IHtmlFormEvents& page) { page.Import(); }),
        Click([](IHtmlFormEvents& page) { page.Ok(FormValues()); }),
    });
    EXPECT_EQ(result, kDialogOk);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_NE(ReadFileBytes(*exportPath).find("<prefs><classes><class name=\"ACC\""), std::string::npos)
        << ReadFileBytes(*exportPath);
    // The import redraws the page from the file: two shows in all.
    EXPECT_EQ(script.shown.size(), 2u) << "the imported file is shown";
    // The exported file held unchanged settings, so taking them back in and pressing OK leaves the
    // rule base as it was.
    EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);
}

TEST_F(RulesDialogTest, AnImportIsAppliedOnlyOnOk)
{
    const std::string before = GetRuleSet().GetPrefsXml();
    importPath = dir / "other.qset";
    // Expected result after OK: ACC's state 7 ends as 2, Plain's "x" leaves it at 0, and Quiet
    // takes 2.
    WriteFileBytes(*importPath, "<prefs><classes><class name='ACC' state='7'><category name='ACC-WCAG22' state='0' "
                                "maxpriority='2'/></class></classes><rules><rule ruleid='Plain' state='x'/>"
                                "<rule ruleid='Quiet' state='2'/></rules></prefs>");
    EXPECT_EQ(
        Run({Click([](IHtmlFormEvents& page) { page.Import(); }), Click([](IHtmlFormEvents& page) { page.Cancel(); })}),
        kDialogCancel);
    // Cancel after an import applies none of it.
    EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);
    ASSERT_EQ(script.shown.size(), 2u);
    // The imported file has no SEO class, so the page drawn from it has no SEO control.
    EXPECT_EQ(script.shown[1].find("check-SEO"), std::string::npos) << "the page shows the imported file";

    // importPath still names the same file for the second run.
    script.shown.clear();
    EXPECT_EQ(Run({Click([](IHtmlFormEvents& page) { page.Import(); }),
                   Click([](IHtmlFormEvents& page) { page.Ok(FormValues()); })}),
              kDialogOk);
    EXPECT_EQ(GetRuleSet().FindRuleClass("ACC")->state, 2);
    EXPECT_EQ(GetRuleSet().FindRuleClass("ACC")->FindCategory("ACC-WCAG22")->state, 0);
    EXPECT_EQ(GetRuleSet().FindRule("Quiet")->GetIgnoreState(), 2);
    EXPECT_EQ(GetRuleSet().FindRule("Plain")->GetIgnoreState(), 0);
}

TEST_F(RulesDialogTest, FilesThatAreNoSettingsAreRefused)
{
    const std::string before = GetRuleSet().GetPrefsXml();
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        // An empty piece always matches, since find("") returns 0, so those cases only require
        // exactly one message.
        const char* said; // a piece of the message
    };
    const std::vector<Case> cases = {
        {"not XML", [](const std::string& p) { WriteFileBytes(p, "not xml at all"); }, "not xml at all"},
        {"another root", [](const std::string& p) { WriteFileBytes(p, "<sitemap><classes/></sitemap>"); },
         "root element is not \"prefs\""},
        {"entity expansion", [](const std::string& p) { WriteFileBytes(p, BillionLaughs()); }, ""},
        {"deep nesting", [](const std::string& p) { WriteFileBytes(p, "<prefs>" + NestedPages(5000) + "</prefs>"); },
         ""},
        {"50 MB",
         [](const std::string& p) {
             std::ofstream(p) << "<prefs/>";
             // Grows the file to 50 << 20 bytes, that is 50 MiB, well over the 8 MiB the message
             // names.
             std::filesystem::resize_file(p, 50u << 20);
         },
         "larger than 8 MiB"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, ""},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a file"},
        {"missing", [](const std::string&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        importPath = dir / (std::string(c.name) + ".qset");
        c.make(*importPath);
        messages.clear();
        script.shown.clear();
        std::string document;
        EXPECT_EQ(Run({Click([](IHtmlFormEvents& page) { page.Import(); }),
                       [&](CRulesDialog& dialog) {
                           // Reads the dialog's working settings from inside its loop, after the
                           // failed import and before OK.
                           document = Serialize(dialog.Settings().Document());
                           script.handler->Ok(FormValues());
                       }}),
                  kDialogOk);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.said), std::string::npos) << messages[0];
        EXPECT_EQ(script.shown.size(), 1u) << "the page stays";
        // Quiet keeps state 1 in the working settings: a refused file replaces nothing.
        EXPECT_NE(document.find("<rule ruleid=\"Quiet\" state=\"1\"/>"), std::string::npos) << document;
        EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);
    }
}

TEST_F(RulesDialogTest, AFailedOrRefusedExportLeavesTheFileAlone)
{
    exportPath = dir / "kept.qset";
    WriteFileBytes(*exportPath, "old");
    EXPECT_EQ(Run({Click([](IHtmlFormEvents& page) {
                       // -5 is refused, so nothing is written and "old" stays.
                       page.Export(Form({{"text-ErrPageWeight", "-5", true}}));
                   }),
                   Click([](IHtmlFormEvents& page) { page.Cancel(); })}),
              kDialogCancel);
    EXPECT_EQ(ReadFileBytes(*exportPath), "old");
    EXPECT_EQ(messages.size(), 1u);

    messages.clear();
    // The parent folder does not exist, so writing fails and no file appears.
    exportPath = dir / "no-such-folder/x.qset";
    EXPECT_EQ(Run({Click([](IHtmlFormEvents& page) { page.Export(FormValues()); }),
                   Click([](IHtmlFormEvents& page) { page.Cancel(); })}),
              kDialogCancel);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(*exportPath));
}

TEST_F(RulesDialogTest, AnErrorOnTheWayEndsTheDialogWithCancel)
{
    const std::string before = GetRuleSet().GetPrefsXml();
    exportPath = dir / "good.qset";
    importPath = exportPath;
    // The page cannot be made again once the template is gone.
    EXPECT_EQ(Run({Click([](IHtmlFormEvents& page) { page.Export(Form({{"check-Quiet", "true", true}})); }),
                   [](CRulesDialog&) { GetGlobalPrefs().reportTemplatesFolder = "/nonexistent/"; },
                   Click([](IHtmlFormEvents& page) { page.Import(); })}),
              kDialogCancel);
    ASSERT_EQ(messages.size(), 1u);
    // The message names the missing template.
    EXPECT_NE(messages[0].find("_RuleOptions.htm.xsl"), std::string::npos) << messages[0];
    // The Quiet value from the export was never applied.
    EXPECT_EQ(GetRuleSet().GetPrefsXml(), before);

    // Without the template the dialog does not open at all.
    messages.clear();
    // The template folder still points at "/nonexistent/", so the dialog cannot build its first
    // page.
    CRulesDialog dialog(nullptr, Services());
    EXPECT_EQ(dialog.DoModal(), kDialogCancel);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(RulesDialogTest, NothingRunsWithoutAFormViewOrInAnAutomaticRun)
{
    // The null engine makes no form view: nothing shows.
    CRulesDialog withoutView;
    // Built without services, the dialog has no form view and answers Cancel.
    EXPECT_EQ(withoutView.FormView(), nullptr);
    EXPECT_EQ(withoutView.DoModal(), kDialogCancel);
    // In an automatic run the dialog does not run and the call returns false; the flag is reset
    // straight after for the tests that follow.
    SetAutomaticRun(true);
    EXPECT_FALSE(RunRulesDialog(nullptr));
    SetAutomaticRun(false);
    EXPECT_TRUE(messages.empty());
}

// The main window installs the dialog for the document's Choose Rules while it exists; over an
// engine without form views it opens nothing and answers Cancel.
TEST(RulesDialogSeam, TheMainWindowInstallsTheDialog)
{
    {
        window_test::WindowApp app;
        ASSERT_TRUE(app.started);
        // The action the window installed while it exists.
        const RulesDialogAction& dialog = GetRulesDialog();
        ASSERT_TRUE(static_cast<bool>(dialog));
        // Over the test engine it opens nothing and answers Cancel.
        EXPECT_FALSE(dialog());
    }
    // Once the window is gone, no action is installed.
    EXPECT_FALSE(static_cast<bool>(GetRulesDialog()));
}

} // namespace
