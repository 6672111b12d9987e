// The Qt presenter of the web view's pop-up menus.
#include "app/window/MenuPresenter.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QWidget>

// Shows a PopupMenu description as one reused QMenu and turns the user's pick back into that
// item's id. Track takes the cursor position and defers to TrackAt, which refills the QMenu from
// the items, runs its modal loop and empties it again. m_shown covers the span of that loop, so
// ShownMenu returns the menu only then. The QMenu is held by QPointer, so if its owner deletes it
// during the loop it reads as null.
CQtMenuPresenter::CQtMenuPresenter(QWidget* owner) : m_menu(new QMenu(owner))
{
    m_menu->setObjectName(QStringLiteral("Script Menu"));
}

CQtMenuPresenter::~CQtMenuPresenter()
{
    // A menu still owned by its window goes with it; one without an owner goes here.
    if (m_menu != nullptr && m_menu->parent() == nullptr)
        delete m_menu.data();
}

QMenu* CQtMenuPresenter::ShownMenu() const
{
    return m_shown ? m_menu.data() : nullptr;
}

uint32_t CQtMenuPresenter::Track(const PopupMenu& menu)
{
    return TrackAt(menu, QCursor::pos());
}

uint32_t CQtMenuPresenter::TrackAt(const PopupMenu& menu, const QPoint& globalPos)
{
    // A call made while the menu is already in its loop is refused with 0, the same answer as a
    // dismissal.
    if (m_menu == nullptr || m_shown)
        return 0;
    m_menu->clear();
    auto* radio = new QActionGroup(m_menu);
    radio->setExclusive(true);
    for (const PopupMenuItem& item : menu.items) {
        // An id of 0 means a separator, so 0 can never be a chosen id and stays free to mean no
        // choice.
        if (item.id == 0) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(QString::fromStdString(item.text));
        action->setData(static_cast<unsigned>(item.id));
        if (item.id == menu.radioId) {
            action->setCheckable(true);
            action->setChecked(true);
            radio->addAction(action);
        }
        if (item.id == menu.defaultId)
            m_menu->setDefaultAction(action);
    }
    m_shown = true;
    QPointer<QAction> chosen = m_menu->exec(globalPos);
    m_shown = false;
    const uint32_t id = chosen != nullptr ? chosen->data().toUInt() : 0;
    // The owner may have deleted the menu, and radio with it as its child, during exec; only a
    // menu that still exists is cleared and its group deleted.
    if (m_menu != nullptr) {
        m_menu->clear();
        delete radio;
    }
    return id;
}
