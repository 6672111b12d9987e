// CMapCoolBar: the bands at the top of the main window, as three tool bars of the frame: the main
// tool bar (the registry's actions with our pictures, the Check button's drop-down), the status
// icon that turns while a check runs or the web pane loads, and the movable Address band with the
// typed-address box and Go. The row count and the main band's width are kept in the profile
// section "Coolbar". The icon is driven by a timer on the user-interface thread.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "app/UiSnapshot.h"

class CCommandRegistry;
class QLineEdit;
class QMainWindow;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

// Profile section of the cool bar.
inline constexpr const char* kCoolBarSection = "Coolbar";

// The status icon: one 25 x 25 frame of the turning ring, centred, the rest white.
class CStatusIcon final : public QWidget {
public:
    CStatusIcon(QWidget* parent, QPixmap frames);
    void SetFrame(int frame);
    int Frame() const { return m_frame; }
    // Called before each paint (the icon starts watching the visible view).
    void SetPaintHook(std::function<void()> hook) { m_paintHook = std::move(hook); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_frames;
    int m_frame = 0;
    std::function<void()> m_paintHook;
};

// The address box: an editable combo box whose arrow keys only choose a text (Go needs Enter, Go
// or a choice from the open list).
class CAddressBox final : public QComboBox {
public:
    explicit CAddressBox(QWidget* parent);
    // Whether the current activation comes from an arrow key rather than the list.
    bool ArrowKeyActivation() const { return m_arrowKey; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_arrowKey = false;
};

class CMapCoolBar final : public QObject {
    Q_OBJECT

public:
    // Makes and adds the bands; a failure is reported, logged and thrown on as a CSilentError.
    // refreshCommands brings the commands' states up to date (before the drop-down shows).
    CMapCoolBar(QMainWindow& frame, CCommandRegistry& registry, std::function<void()> refreshCommands);
    // Writes "ToolbarWidth" and "Rows".
    ~CMapCoolBar() override;

    void SetVisible(bool visible);
    bool IsVisible() const;

    // The box's text with its modified mark cleared; with list the text also becomes the newest
    // entry of "Recent URL List" and the first of the box's list.
    void SetAddress(const std::string& text, bool list);
    std::string GetAddress() const;
    bool IsAddressModified() const;
    // Runs a typed or chosen address once: opened and recorded unless TypedAddress refuses it.
    void Go(const QString& text);

    // Watches the visible view for the icon (or stops watching it).
    // downloads: the watched browser's count of loads under way (the icon is busy above 0).
    void SetWatchedView(bool watch, std::function<int()> downloads = {});
    // One tick of the icon's timer; the timer restarts itself, except once the program exits.
    void OnIconTick();
    bool IsIconTimerActive() const;
    int IconInterval() const;

    // Enables the box and Go for the snapshot.
    void UpdateControls(const UiSnapshot& snapshot);
    // 1 when the Address band shares the main band's line, else 2.
    int Rows() const;
    // The first-run tips' points on the screen: tip 1 the Address band, tip 2 the Check button.
    std::optional<QPoint> TipAnchor(int tip) const;

    QToolBar* MainBand() const { return m_mainBand; }
    QToolBar* StatusBand() const { return m_statusBand; }
    QToolBar* AddressBand() const { return m_addressBand; }
    CAddressBox* AddressBox() const { return m_addressBox; }
    QLineEdit* AddressEdit() const;
    QToolButton* GoButton() const { return m_goButton; }
    QToolButton* CheckButton() const;
    QMenu* CheckMenu() const { return m_checkMenu; }
    CStatusIcon* StatusIcon() const { return m_statusIcon; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateBands();
    void CreateMainBand();
    void CreateAddressBand();
    void CreateStatusBand();
    void RegisterCommands();
    void ApplyRows(int rows);
    void FillAddressList();

    QMainWindow& m_frame;
    CCommandRegistry& m_registry;
    std::function<void()> m_refreshCommands;
    QToolBar* m_mainBand = nullptr;
    QToolBar* m_statusBand = nullptr;
    QToolBar* m_addressBand = nullptr;
    CAddressBox* m_addressBox = nullptr;
    QToolButton* m_goButton = nullptr;
    QMenu* m_checkMenu = nullptr;
    CStatusIcon* m_statusIcon = nullptr;
    QTimer* m_iconTimer = nullptr;
    bool m_watching = false;
    std::function<int()> m_downloads;
    bool m_iconStopped = false;
    int m_rows = 2;
    int m_storedWidth = 0;
};
