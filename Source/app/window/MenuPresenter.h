// The pop-up menus of the web view's members shown as a QMenu at the mouse cursor (or at a given
// point); the default command is drawn bold.
#pragma once

#include <QPointer>

#include "app/ScriptServices.h"

class QMenu;
class QPoint;
class QWidget;

class CQtMenuPresenter : public IMenuPresenter {
public:
    // The menu is owner's child (the main window's); it goes with the owner.
    explicit CQtMenuPresenter(QWidget* owner);
    ~CQtMenuPresenter() override;
    CQtMenuPresenter(const CQtMenuPresenter&) = delete;
    CQtMenuPresenter& operator=(const CQtMenuPresenter&) = delete;

    // Runs the menu's own loop until a choice or a dismissal; 0 also when the owner went meanwhile.
    uint32_t Track(const PopupMenu& menu) override;
    // The same at a point of the screen.
    uint32_t TrackAt(const PopupMenu& menu, const QPoint& globalPos);
    // The menu while it is shown (tests look at it); null otherwise.
    QMenu* ShownMenu() const;

private:
    QPointer<QMenu> m_menu;
    bool m_shown = false;
};
