// Balloon tips: a short message with a title that points at a place on the screen without taking
// the focus, and goes away on its own after about ten seconds, when it is clicked, or as soon as
// the user does something else in the application (another window, another focus, a grab, a menu).
// Each tip is one CBalloonMsgWnd on the user-interface thread, driven by its own timer, so several
// may show at once and none blocks; a call from another thread is posted to that thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/TipPlacement.h"

class QTimer;

// The tips' clock: a tick every tickMs counted while the tip shows; the tip ends once the counted
// ticks times tickMs exceed limitMs.
struct BalloonTiming {
    int tickMs = 30;
    int limitMs = 9999;
};
// The timing of the tips made from now on (tests shorten it).
void SetBalloonTiming(BalloonTiming timing);
BalloonTiming GetBalloonTiming();

class CBalloonMsgWnd;

// Shows a tip with title and text (UTF-8, shown as plain text; an empty text shows the title
// alone) pointing at point (screen coordinates), else at the mouse pointer. The tip belongs to
// the window active at that moment. Nothing is made in an automatic run or without a
// QApplication. The tip deletes itself when it ends; the answer is borrowed (hold it in a
// QPointer) and null when nothing was made or the call came from another thread.
CBalloonMsgWnd* ShowBalloonTip(const std::string& title, const std::string& text,
                               std::optional<QPoint> point = std::nullopt);
// The same with string-table texts; an id without a string gives an empty text.
CBalloonMsgWnd* ShowBalloonTipById(uint32_t titleId, uint32_t textId, std::optional<QPoint> point = std::nullopt);

class CBalloonMsgWnd : public QWidget {
public:
    // owner: the window the tip belongs to (it ends when the owner goes), or none.
    CBalloonMsgWnd(const QString& title, const QString& text, std::optional<QPoint> point, QWidget* owner,
                   BalloonTiming timing);
    ~CBalloonMsgWnd() override;

    // Ends the tip at its next tick.
    void Close();

    const QString& Title() const { return m_title; }
    const QString& Text() const { return m_text; }
    // Whether a screen had room for it.
    bool IsPlaced() const { return m_geometry.window.width > 0; }
    // Where the stem points, on the screen.
    QPoint StemTip() const;
    // The close button and the message text, in the tip's coordinates.
    QRect CloseButtonRect() const { return m_closeRect; }
    QRect TextRect() const { return m_textRect; }
    // The ticks counted while the tip showed.
    int Ticks() const { return m_ticks; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What the user's state was at the first tick while the tip showed.
    struct UserState {
        const void* activeWindow = nullptr;
        const void* focusWidget = nullptr;
        const void* mouseGrabber = nullptr;
        const void* keyboardGrabber = nullptr;
        const void* popup = nullptr;
        bool applicationActive = false;
        bool operator==(const UserState&) const = default;
    };
    static UserState ReadUserState();

    void Lay(std::optional<QPoint> point);
    void Tick();
    void End();

    QString m_title;
    QString m_text;
    QPointer<QWidget> m_owner;
    bool m_hadOwner = false;
    BalloonTiming m_timing;
    QTimer* m_timer = nullptr;
    int m_ticks = 0;
    bool m_closeRequested = false;
    bool m_ended = false;
    std::optional<UserState> m_state;

    TipGeometry m_geometry;
    QString m_shownTitle;
    std::unique_ptr<QTextLayout> m_layout;
    int m_shownLines = 0;
    QRect m_iconRect;
    QRect m_titleRect;
    QRect m_closeRect;
    QRect m_textRect;
    bool m_closeHot = false;
};
