// CBusyDlg: the modeless busy dialog of the main window (dialog 208): a text (string 40219
// "Please wait..." at first, then the crawl statistics), a progress bar and Stop. It shows at once
// when a check begins, or after a delay for a stop request or a long operation, so that one
// shorter than the delay never shows it; the delayed show happens only while the main window is
// usable (no modal dialog over it). Shown while the program is idle, it hides itself. Setting the
// progress repaints the dialog and never dispatches events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "app/window/DialogEx.h"
#include "foundation/DelayedShow.h"
#include "platform/OneShotTimer.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CBusyDlg : public CDialogEx {
public:
    // frame: the parent; timer: the one-shot timer of the delayed show (owned).
    CBusyDlg(QWidget* frame, std::unique_ptr<IOneShotTimer> timer);
    ~CBusyDlg() override;

    // Text 10001 := the string-table text of id.
    void SetText(uint32_t id);
    // Text 10001 := the statistics text (it may hold a line break).
    void SetStatsText(std::string_view text);
    void SetProgress(int percent);
    // Stop is enabled in run states 2 and 3 only.
    void UpdateControls(int runState);

    // Shows the dialog centred on its parent now, cancelling a pending show.
    void ShowNow();
    // Shows it after ms (a pending show is replaced), if the parent is usable then.
    void ShowAfter(int ms);
    // Hides it now and cancels a pending show.
    void HideNow();
    bool IsShowPending() const { return m_delayedShow.IsPending(); }

    QLabel* TextLabel() const { return m_text; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* StopButton() const { return m_stop; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool ParentUsable() const;
    void ShowCentred();

    QLabel* m_text = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_stop = nullptr;
    std::unique_ptr<IOneShotTimer> m_timer;
    CDelayedShow m_delayedShow;
};
