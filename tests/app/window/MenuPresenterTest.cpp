// The Qt presenter of the web view's pop-up menus: the real QMenu at the cursor, its radio mark,
// a choice and a dismissal.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "WindowTestSupport.h"
#include "app/window/MenuPresenter.h"
#include "app/window/WebBrowserAdaptor.h"

using namespace window_test;

namespace {

// Actions are matched by the command id kept in their data. Separators are passed over, and null
// is returned when no action has the id.
QAction* FindAction(QMenu& menu, uint32_t id)
{
    for (QAction* action : menu.actions())
        if (!action->isSeparator() && action->data().toUInt() == id)
            return action;
    return nullptr;
}

TEST(MenuPresenter, ShowsChoosesAndDismisses)
{
    QWidget owner;
    CQtMenuPresenter presenter(&owner);
    PopupMenu menu = MakePopupMenu(kMenuRuleOptions);
    // radioId gives Ignore Always the radio mark when the menu is shown.
    menu.radioId = kCmdRuleIgnoreAlways;

    struct Case {
        const char* name;
        std::function<void(QMenu&)> act;
        uint32_t expected;
    };
    bool marked = false;
    bool othersUnmarked = false;
    const Case cases[] = {
        {"Ignore Always chosen",
         [&](QMenu& shown) {
             QAction* ignore = FindAction(shown, kCmdRuleIgnoreAlways);
             QAction* enabled = FindAction(shown, kCmdRuleEnabled);
             marked = ignore != nullptr && ignore->isCheckable() && ignore->isChecked();
             othersUnmarked = enabled != nullptr && !enabled->isChecked();
             shown.setActiveAction(ignore);
             QTest::keyClick(&shown, Qt::Key_Return);
         },
         kCmdRuleIgnoreAlways},
        {"Escape", [](QMenu& shown) { QTest::keyClick(&shown, Qt::Key_Escape); }, 0},
    };
    for (const Case& c : cases) {
        // Track blocks in the menu's own event loop, so the action is queued on a timer before
        // Track is called. It then waits until the menu is visible.
        QTimer::singleShot(50, [&] {
            // The menu's own loop runs; act once it is shown.
            PumpUntil([&] { return presenter.ShownMenu() != nullptr && presenter.ShownMenu()->isVisible(); });
            if (QMenu* shown = presenter.ShownMenu())
                c.act(*shown);
        });
        // Track returns the chosen command id, or 0 when the menu is dismissed with Escape. The
        // shown menu is cleared once it returns.
        EXPECT_EQ(presenter.Track(menu), c.expected) << c.name;
        EXPECT_EQ(presenter.ShownMenu(), nullptr);
    }
    // The marks are recorded inside the first case's callback and checked only after the loop.
    EXPECT_TRUE(marked);
    EXPECT_TRUE(othersUnmarked);
}

} // namespace
