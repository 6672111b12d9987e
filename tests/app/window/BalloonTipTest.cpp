// The balloon tips on the real widgets, offscreen: where they point, that they never take the
// focus, and every way they end (their clock shortened).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "app/window/BalloonMsgWnd.h"
#include "foundation/Error.h"

namespace {

using window_test::PumpUntil;
using window_test::ShownBalloonTips;

// The tips' clock for one test, restored after it.
class ScopedTiming {
public:
    // The current timing is saved before the new one is set, so the destructor restores it when
    // the scope ends. This happens even when an ASSERT leaves the test early.
    explicit ScopedTiming(BalloonTiming timing) : m_saved(GetBalloonTiming()) { SetBalloonTiming(timing); }
    ~ScopedTiming() { SetBalloonTiming(m_saved); }
    // Copying is deleted so that two objects can never both restore the same saved timing.
    ScopedTiming(const ScopedTiming&) = delete;
    ScopedTiming& operator=(const ScopedTiming&) = delete;

private:
    BalloonTiming m_saved;
};

// A small active window with two fields, the first holding the focus; every tip gone at the end.
class BalloonTips : public ::testing::Test {
protected:
    // The window gets a fixed geometry and must be active: the tips are parented to the active
    // window, and the focus checks need it.
    BalloonTips()
    {
        m_window = new QWidget;
        m_window->setWindowTitle(QStringLiteral("owner"));
        auto* layout = new QVBoxLayout(m_window);
        m_first = new QLineEdit(m_window);
        m_second = new QLineEdit(m_window);
        layout->addWidget(m_first);
        layout->addWidget(m_second);
        m_window->setGeometry(200, 200, 300, 120);
        m_window->show();
        m_window->activateWindow();
        // EXPECT is used rather than ASSERT, because a fatal failure here would only return from
        // the constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window));
        m_first->setFocus();
        // setFocus takes effect through events, so events are pumped until the first field really
        // holds the focus.
        EXPECT_TRUE(PumpUntil([this] { return QApplication::focusWidget() == m_first; }));
    }
    ~BalloonTips() override
    {
        // The window goes first; the last case of EachWayOfEnding shows that deleting the owner
        // ends its tip. Any tips still listed as shown after that are deleted, and processEvents
        // then runs the deletions that were left pending. m_window may already be null, and
        // deleting null does nothing.
        delete m_window;
        for (CBalloonMsgWnd* tip : ShownBalloonTips())
            delete tip;
        QApplication::processEvents();
    }

    // ShowBalloonTip takes screen coordinates, so a point 50 pixels into the first field, halfway
    // down, is mapped to global.
    QPoint FieldPoint() const { return m_first->mapToGlobal(QPoint(50, m_first->height() / 2)); }

    // A tip at the first field that has had its first tick (the user's state remembered).
    QPointer<CBalloonMsgWnd> TickedTip()
    {
        // The QPointer turns null when the tip is deleted, so callers can see a tip that ended on
        // its own.
        QPointer<CBalloonMsgWnd> tip = ShowBalloonTip("Title", "Text", FieldPoint());
        EXPECT_NE(tip, nullptr);
        // Waits until Ticks() reaches at least 2. The tip may end during the wait, so null is
        // checked first, and in that case the returned pointer is null.
        EXPECT_TRUE(PumpUntil([&] { return tip != nullptr && tip->Ticks() >= 2; }));
        return tip;
    }

    QWidget* m_window = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
};

TEST_F(BalloonTips, ShownWithoutTakingTheFocusPointingAtThePoint)
{
    const QPoint point = FieldPoint();
    // The title holds a multi-byte UTF-8 sequence and the text holds markup. Both are checked
    // below as kept exactly: the title decoded from UTF-8, the markup as literal text.
    QPointer<CBalloonMsgWnd> tip = ShowBalloonTip("1) Navigate \xE2\x86\x92 here", "Type <b>an</b> address.", point);
    ASSERT_NE(tip, nullptr);
    // The tip appears through events. One more processEvents lets any focus or activation change
    // arrive before the focus checks.
    ASSERT_TRUE(PumpUntil([&] { return tip->isVisible(); }));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), m_first);
    EXPECT_EQ(QApplication::activeWindow(), m_window);
    EXPECT_EQ(tip->StemTip(), point);
    EXPECT_EQ(tip->windowTitle(), "RQZBalloonParent");
    EXPECT_EQ(tip->parentWidget(), m_window) << "the active window owns it";
    EXPECT_EQ(tip->Title(), QString::fromUtf8("1) Navigate \xE2\x86\x92 here"));
    EXPECT_EQ(tip->Text(), "Type <b>an</b> address.") << "plain text";
    EXPECT_EQ(tip->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(tip->mask().isEmpty());
    // The stem's tip point is mapped into the tip's own coordinates and must lie inside the shaped
    // mask, so the balloon really reaches the point.
    EXPECT_TRUE(tip->mask().contains(tip->mapFromGlobal(point))) << "the stem reaches the point";

    // The title alone is lower; a long text wraps at 250 pixels.
    QPointer<CBalloonMsgWnd> titleOnly = ShowBalloonTip("1) Navigate \xE2\x86\x92 here", "", point);
    // The text is one 2000-character word. Its text rectangle must still stay within 250 pixels
    // wide and grow taller than five one-line heights.
    QPointer<CBalloonMsgWnd> wrapped = ShowBalloonTip("Title", std::string(2000, 'w') + " end", point);
    ASSERT_TRUE(titleOnly && wrapped);
    EXPECT_LT(titleOnly->height(), tip->height());
    EXPECT_EQ(titleOnly->TextRect().height(), 0);
    EXPECT_LE(wrapped->TextRect().width(), 250);
    EXPECT_GT(wrapped->TextRect().height(), 5 * tip->TextRect().height());
    // Newer tips do not replace older ones: all three are still listed.
    EXPECT_EQ(ShownBalloonTips().size(), 3u) << "several at once";
}

TEST_F(BalloonTips, PlacedAtTheEdgesAndAtThePointer)
{
    // The available geometry leaves out panels, so "inside the screen" means inside the usable
    // area.
    const QRect area = m_window->screen()->availableGeometry();
    struct Case {
        const char* what;
        QPoint point;
        QPoint stem;
        std::string text;
    } cases[] = {
        {"bottom right corner", area.bottomRight(), area.bottomRight(), "Near the edge."},
        {"top left corner", area.topLeft(), area.topLeft(), "Near the edge."},
        {"off every screen", QPoint(-50000, -50000), area.topLeft(), "Far away."},
        {"10 KB of text", area.center(), area.center(), std::string(10240, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<CBalloonMsgWnd> tip = ShowBalloonTip("Edge", c.text, c.point);
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(area.contains(tip->geometry())) << "inside the screen";
        EXPECT_EQ(tip->StemTip(), c.stem);
        EXPECT_LE(tip->TextRect().width(), 250);
        // Each tip is deleted before the next case, so the placements are checked one at a time.
        delete tip;
    }

    QPointer<CBalloonMsgWnd> empty = ShowBalloonTip("", "", area.center());
    ASSERT_NE(empty, nullptr) << "empty title and text: the icon and the close button";
    EXPECT_EQ(empty->TextRect().height(), 0);
    EXPECT_TRUE(area.contains(empty->geometry()));
    delete empty;

    const QPoint pointer = m_window->mapToGlobal(QPoint(120, 30));
    // ShowBalloonTip without a point takes the pointer position, so the pointer is moved there
    // first.
    QCursor::setPos(pointer);
    QPointer<CBalloonMsgWnd> tip = ShowBalloonTip("At the pointer", "Here.");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->StemTip(), pointer);
}

TEST_F(BalloonTips, EndsOnItsOwnButNotWhileHidden)
{
    ScopedTiming timing({10, 50});
    QPointer<CBalloonMsgWnd> tip = ShowBalloonTip("Short", "Life.", FieldPoint());
    ASSERT_NE(tip, nullptr);
    // The tip is hidden at once. After 150 ms it must still exist with a tick count of 0, which
    // shows its clock runs only while it is shown.
    tip->hide();
    QTest::qWait(150);
    ASSERT_NE(tip, nullptr) << "hidden, the clock stops";
    EXPECT_EQ(tip->Ticks(), 0);
    tip->show();
    // Shown again, it must end on its own.
    EXPECT_TRUE(PumpUntil([&] { return tip == nullptr; }));

    // Typing into the focused field for the whole span keeps it to its end.
    ScopedTiming longer({10, 150});
    tip = ShowBalloonTip("Typing", "Keeps it.", FieldPoint());
    int seen = 0;
    // The loop sends up to 400 key clicks 2 ms apart and stops once the tip is gone. seen keeps
    // the highest tick count observed, here required to be at least 14.
    for (int i = 0; i < 400 && tip != nullptr; ++i) {
        seen = std::max(seen, tip->Ticks());
        QTest::keyClick(m_first, static_cast<char>('a' + i % 26));
        QTest::qWait(2);
    }
    EXPECT_EQ(tip, nullptr) << "ended at its limit";
    EXPECT_GE(seen, 14) << "the typing ended it early";
    // A non-empty field shows the keys reached the first field, so the focus stayed there while
    // typing.
    EXPECT_FALSE(m_first->text().isEmpty());
}

TEST_F(BalloonTips, EachWayOfEnding)
{
    struct Case {
        const char* what;
        std::function<void(CBalloonMsgWnd&)> act;
        std::function<void()> after;
    };
    // The other window is top-level, not a child of m_window, so it is deleted by hand after the
    // loop.
    auto* other = new QWidget;
    other->setGeometry(600, 200, 200, 100);
    QMenu menu;
    menu.addAction(QStringLiteral("Entry"));
    // Each case has an action that must end the tip and an optional step that puts the focus or
    // activation back for the next case.
    const Case cases[] = {
        {"a click on it",
         [](CBalloonMsgWnd& tip) { QTest::mouseClick(&tip, Qt::LeftButton, {}, tip.TextRect().center()); },
         {}},
        {"its close button",
         [](CBalloonMsgWnd& tip) { QTest::mouseClick(&tip, Qt::LeftButton, {}, tip.CloseButtonRect().center()); },
         {}},
        {"Close()", [](CBalloonMsgWnd& tip) { tip.Close(); }, {}},
        {"the focus to another field", [this](CBalloonMsgWnd&) { m_second->setFocus(); },
         [this] { m_first->setFocus(); }},
        {"another window activated",
         [other](CBalloonMsgWnd&) {
             other->show();
             other->activateWindow();
         },
         [this, other] {
             other->hide();
             m_window->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(m_window));
             m_first->setFocus();
         }},
        {"a menu opened", [&menu, this](CBalloonMsgWnd&) { menu.popup(m_window->mapToGlobal(QPoint(10, 10))); },
         [&menu] { menu.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<CBalloonMsgWnd> tip = TickedTip();
        ASSERT_NE(tip, nullptr);
        QPointer<CBalloonMsgWnd> bystander;
        // Only the Close() case gets a second tip, to check that Close ends only the tip it is
        // called on.
        if (std::string(c.what) == "Close()")
            bystander = TickedTip();
        c.act(*tip);
        EXPECT_TRUE(PumpUntil([&] { return tip == nullptr; }));
        if (bystander != nullptr) {
            // The 60 ms wait gives a late close of the bystander time to happen before its pointer
            // is checked.
            QTest::qWait(60);
            EXPECT_NE(bystander, nullptr) << "the other tip stays";
            delete bystander;
        }
        if (c.after)
            c.after();
        QApplication::processEvents();
    }
    delete other;

    // The owner window deleted while the tip shows.
    QPointer<CBalloonMsgWnd> tip = TickedTip();
    ASSERT_NE(tip, nullptr);
    // Setting m_window to null keeps the fixture's destructor from deleting it a second time.
    delete m_window;
    m_window = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return tip == nullptr; }));
}

TEST_F(BalloonTips, ByIdFromAWorkerAndNeverUnattended)
{
    // Both ids are looked up as strings, and the expected title and text are the strings they
    // give.
    QPointer<CBalloonMsgWnd> tip = ShowBalloonTipById(40226, 40227, FieldPoint());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Title(), "1) Navigate To Your Site");
    EXPECT_EQ(tip->Text(), "Type in the address of the site you want to check, then hit the Enter key.");
    QPointer<CBalloonMsgWnd> noText = ShowBalloonTipById(40228, 1, FieldPoint());
    ASSERT_NE(noText, nullptr);
    EXPECT_EQ(noText->Title(), "2) Click Check");
    // An id with no string yields an empty text while the title is still shown.
    EXPECT_TRUE(noText->Text().isEmpty()) << "an id without a string";
    delete tip;
    delete noText;

    // The pointer starts as a non-null value, so the null check below proves the worker actually
    // wrote it.
    CBalloonMsgWnd* fromWorker = reinterpret_cast<CBalloonMsgWnd*>(1);
    // Called from another thread, ShowBalloonTip returns null, and the tip appears later on the
    // application's thread. The loop pumps until it is listed.
    std::thread worker([&] { fromWorker = ShowBalloonTip("Worker", "Posted.", QPoint(300, 300)); });
    worker.join();
    EXPECT_EQ(fromWorker, nullptr);
    ASSERT_TRUE(PumpUntil([] { return ShownBalloonTips().size() == 1; }));
    EXPECT_EQ(ShownBalloonTips()[0]->Title(), "Worker");
    EXPECT_EQ(ShownBalloonTips()[0]->thread(), QApplication::instance()->thread());
    delete ShownBalloonTips()[0];

    // In automatic-run mode no tip is shown. The mode is switched back before the final check, so
    // later tests run with tips enabled.
    SetAutomaticRun(true);
    EXPECT_EQ(ShowBalloonTip("Unattended", "Never.", FieldPoint()), nullptr);
    SetAutomaticRun(false);
    EXPECT_TRUE(ShownBalloonTips().empty());
}

TEST_F(BalloonTips, AHundredAtOnceEachEndsOnItsOwn)
{
    ScopedTiming timing({5, 40});
    const std::string text(10240, 'x');
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(ShowBalloonTip("Tip " + std::to_string(i), i % 2 == 0 ? text : "", QPoint(i * 9, i * 7)), nullptr);
    EXPECT_EQ(ShownBalloonTips().size(), 100u);
    // Nothing deletes these tips here, so an empty list shows that each one ended through its own
    // timer.
    EXPECT_TRUE(PumpUntil([] { return ShownBalloonTips().empty(); }));
}

} // namespace
