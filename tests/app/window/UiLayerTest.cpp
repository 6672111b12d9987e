// The shared user-interface layer on the real widgets: the command registry and its guard, the
// message box and the dialog base.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <new>
#include <stdexcept>

#include "WindowTestSupport.h"
#include "app/CommandRegistry.h"
#include "app/CommandTable.h"
#include "app/UiGuard.h"
#include "app/window/DialogEx.h"

namespace {

using window_test::ModalAnswers;
using window_test::RecordedReports;

TEST(UiLayer, RegistryRoutesToTheFirstOwnerWithAHandler)
{
    // CScopedRunState binds this local run state for the test's length; the snapshot's runState
    // drives Refresh, while GetTheRunState below is what Execute and trigger consult, so the two
    // are set together.
    CRunState state;
    CScopedRunState scoped(state);
    CCommandRegistry registry;
    UiSnapshot snapshot;
    snapshot.runState = kRunIdle;
    // A command nobody handles is greyed; a command outside the table has no action.
    registry.Refresh(snapshot);
    // With no handler registered, Refresh greys an action that is in the table; 4711 is outside
    // the table, so Action gives nullptr, and 32892 takes its shortcut from the table even before
    // any owner registers.
    EXPECT_FALSE(registry.Action(32771)->isEnabled());
    EXPECT_EQ(registry.Action(4711), nullptr);
    EXPECT_EQ(registry.Action(32892)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));

    std::vector<std::string> ran;
    // Two owners claim 32771: the frame with RuleIdleOnly and the web pane with a rule that always
    // answers enabled and checked, so in idle the checked state shows the web pane's rule won.
    registry.Register(CommandOwner::Frame, 32771, [&] { ran.push_back("frame"); }, RuleIdleOnly);
    registry.Register(CommandOwner::WebPane, 32771, [&] { ran.push_back("web"); }, [](const UiSnapshot&) {
        return std::optional<CommandState>(CommandState{true, true});
    });
    registry.Refresh(snapshot);
    EXPECT_TRUE(registry.Action(32771)->isEnabled());
    EXPECT_TRUE(registry.Action(32771)->isChecked()) << "the web pane's rule";
    GetTheRunState().Set(kRunIdle);
    // In idle the web pane is the first owner with a handler, so this trigger records "web".
    registry.Action(32771)->trigger();
    // While starting and exiting the web pane is passed over.
    for (int state : {kRunStarting, kRunExiting}) {
        GetTheRunState().Set(state);
        snapshot.runState = state;
        registry.Refresh(snapshot);
        EXPECT_FALSE(registry.Action(32771)->isEnabled()) << "the frame's rule in state " << state;
        // Execute still returns true and runs the frame's handler although Refresh greyed the
        // action, so Execute does not consult the enabled state; that is how the expected list
        // ends with two "frame" entries.
        EXPECT_TRUE(registry.Execute(32771));
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"web", "frame", "frame"}));
    // A rule that gives nothing leaves the action as it is.
    registry.Register(CommandOwner::Frame, 32772, [] {}, [](const UiSnapshot&) { return std::nullopt; });
    registry.Action(32772)->setEnabled(true);
    registry.Refresh(snapshot);
    EXPECT_TRUE(registry.Action(32772)->isEnabled());
    // Removing the only owner of 32772 sends it back to the unhandled case: Refresh greys it and
    // Execute reports false.
    registry.Unregister(CommandOwner::Frame);
    registry.Refresh(snapshot);
    EXPECT_FALSE(registry.Action(32772)->isEnabled());
    EXPECT_FALSE(registry.Execute(32772));
}

// RecordedReports collects every message the guard shows instead of opening boxes; the handlers
// throw a CWarning by pointer, a std::runtime_error, a std::bad_alloc and the static memory error.
TEST(UiLayer, HandlerErrorsAreReportedAndTheLoopGoesOn)
{
    RecordedReports reports;
    CCommandRegistry registry;
    int calls = 0;
    registry.Register(CommandOwner::Frame, 32825, [&] {
        ++calls;
        throw new CWarning(0xE0023, QV_SOURCE_FILE, __LINE__);
    });
    registry.Register(CommandOwner::Frame, 32826, [] { throw std::runtime_error("boom"); });
    registry.Register(CommandOwner::Frame, 32898, [] { throw std::bad_alloc(); });
    registry.Register(CommandOwner::Frame, 32846, [] { throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__); });
    UiSnapshot snapshot;
    snapshot.runState = kRunIdle;
    registry.Refresh(snapshot);
    // The guard opens a CUiOperationScope per handler; depth 0 before and after shows each scope
    // unwinds even when the handler throws.
    EXPECT_EQ(CUiOperationScope::Depth(), 0);
    registry.Action(32825)->trigger();
    registry.Action(32825)->trigger();
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(reports.texts.size(), 2u);
    EXPECT_NE(reports.texts[0].find("exit while the application is still visiting pages"), std::string::npos);
    // The reported warning carries message-box style 0x10, which the MessageBoxStyles table maps
    // to the critical icon.
    EXPECT_EQ(reports.styles[0], 0x10u);
    registry.Action(32826)->trigger();
    ASSERT_EQ(reports.texts.size(), 3u) << "anything else is an internal error";
    // The memory error, as std::bad_alloc or the static error, is shown once per process.
    registry.Action(32898)->trigger();
    registry.Action(32846)->trigger();
    registry.Action(32898)->trigger();
    // Three memory-error triggers add only one report, 3 to 4, so this count holds only if no
    // earlier test in the same process has already shown the memory message.
    EXPECT_EQ(reports.texts.size(), 4u);
    EXPECT_NE(reports.texts.back().find("not enough free memory"), std::string::npos);
    EXPECT_EQ(CUiOperationScope::Depth(), 0);
}

// The outermost-end hook fires once, when the outermost scope closes: RunGuarded nests its own
// scope inside outer, depth 2, and closing that inner scope does not call the hook.
TEST(UiLayer, OperationScopeEndHook)
{
    int ends = 0;
    CUiOperationScope::SetOutermostEndHook([&] { ++ends; });
    {
        CUiOperationScope outer;
        RunGuarded([&] { EXPECT_EQ(CUiOperationScope::Depth(), 2); });
        EXPECT_EQ(ends, 0);
    }
    EXPECT_EQ(ends, 1);
    // Clearing the hook keeps the lambda, which captures a local, from running in later tests.
    CUiOperationScope::SetOutermostEndHook(nullptr);
}

TEST(UiLayer, MessageBoxStyles)
{
    using B = QMessageBox;
    // Each row gives a style, the button ModalAnswers presses, and the icon, button set, default
    // button and return value the box must show; for example 0x223 with Escape shows Yes, No and
    // Cancel, defaults to Cancel and returns 2.
    struct Case {
        unsigned style;
        QMessageBox::StandardButton press; // NoButton: Escape
        QMessageBox::Icon icon;
        std::vector<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton;
        int answer;
    } cases[] = {
        {0x10, B::Ok, B::Critical, {B::Ok}, B::Ok, 1},
        {0x20, B::NoButton, B::Question, {B::Ok}, B::Ok, 1},
        {0x31, B::Cancel, B::Warning, {B::Ok, B::Cancel}, B::Ok, 2},
        {0x31, B::NoButton, B::Warning, {B::Ok, B::Cancel}, B::Ok, 2},
        {0x41, B::Ok, B::Information, {B::Ok, B::Cancel}, B::Ok, 1},
        {0x23, B::Yes, B::Question, {B::Yes, B::No, B::Cancel}, B::Yes, 6},
        {0x123, B::No, B::Question, {B::Yes, B::No, B::Cancel}, B::No, 7},
        {0x223, B::NoButton, B::Question, {B::Yes, B::No, B::Cancel}, B::Cancel, 2},
        {0x24, B::NoButton, B::Question, {B::Yes, B::No}, B::Yes, 7}, // Escape on Yes/No: No
        {0x124, B::Yes, B::Question, {B::Yes, B::No}, B::No, 6},
        {0x35, B::Retry, B::Warning, {B::Retry, B::Cancel}, B::Retry, 4},
        {0x00, B::NoButton, B::NoIcon, {B::Ok}, B::Ok, 1},
    };
    for (const Case& c : cases) {
        // Failures name the row by its style in hex, since styles repeat across rows.
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        ModalAnswers answers;
        answers.AnswerBox(c.press);
        EXPECT_EQ(ShowMessageBox("<b>x</b>\nline two", c.style), c.answer);
        ASSERT_EQ(answers.Boxes().size(), 1u);
        const ModalAnswers::Box& box = answers.Boxes()[0];
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
        // Both button lists are sorted so only the set of buttons is compared, not their layout
        // order.
        std::vector<QMessageBox::StandardButton> buttons = box.buttons;
        std::sort(buttons.begin(), buttons.end());
        std::vector<QMessageBox::StandardButton> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(buttons, expected);
        // The markup and the newline reach the box unchanged, so the text is not interpreted as
        // rich text.
        EXPECT_EQ(box.text, "<b>x</b>\nline two") << "plain text";
        EXPECT_EQ(box.title, "Quorvale");
    }
}

// Puts the _PRODUCT_ placeholder in the title, a label and a button, and adds a 4x4 pixmap so the
// test can check that text substitution leaves pictures alone.
class ProductDialog : public CDialogEx {
public:
    ProductDialog()
    {
        setWindowTitle(QStringLiteral("About _PRODUCT_"));
        label = new QLabel(QStringLiteral("_PRODUCT_ checks sites"), this);
        button = new QPushButton(QStringLiteral("Run _PRODUCT_"), this);
        picture = new QLabel(this);
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        picture->setPixmap(pixmap);
        // ConnectGuarded runs the slot under the guard, so the thrown warning becomes a report
        // instead of leaving the event loop; clicks counts the calls.
        ConnectGuarded(button, &QPushButton::clicked, this, [this] {
            ++clicks;
            throw new CWarning(0xE0023, QV_SOURCE_FILE, __LINE__);
        });
    }
    QLabel* label;
    QLabel* picture;
    QPushButton* button;
    int clicks = 0;
};

TEST(UiLayer, DialogBase)
{
    RecordedReports reports;
    // With automatic run on, DoModal returns kDialogCancel without leaving the dialog visible,
    // both for a constructed dialog and through RunDialogModal.
    SetAutomaticRun(true);
    {
        // Scoped so this dialog is destroyed before RunDialogModal builds its own.
        ProductDialog dialog;
        EXPECT_EQ(dialog.DoModal(), kDialogCancel);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(RunDialogModal<ProductDialog>(), kDialogCancel);
    SetAutomaticRun(false);

    ProductDialog dialog;
    ModalAnswers answers;
    // The callback runs while the dialog is modal; by then the placeholder has been replaced by
    // the product name in the title, label and button text.
    answers.OnDialog([&](QWidget* modal) {
        EXPECT_EQ(modal, &dialog);
        EXPECT_EQ(dialog.windowTitle(), "About Quorvale");
        EXPECT_EQ(dialog.label->text(), "Quorvale checks sites");
        EXPECT_EQ(dialog.button->text(), "Run Quorvale");
        EXPECT_FALSE(dialog.picture->pixmap().isNull()) << "a picture stays";
        // A throwing slot is reported; the dialog stays open.
        QTest::mouseClick(dialog.button, Qt::LeftButton);
        EXPECT_EQ(dialog.clicks, 1);
        EXPECT_EQ(reports.texts.size(), 1u);
        EXPECT_TRUE(dialog.isVisible());
        // Accepting ends the modal loop, so DoModal returns kDialogOk; AllUsed confirms the
        // callback actually ran.
        dialog.accept();
    });
    EXPECT_EQ(dialog.DoModal(), kDialogOk);
    EXPECT_TRUE(answers.AllUsed());
}

} // namespace
