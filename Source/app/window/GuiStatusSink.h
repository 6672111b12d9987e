// CGuiStatusSink: where status texts and progress go while the main window exists: the status
// bar's message pane (0) and statistics pane (9101, which the busy dialog mirrors), the progress
// bar over pane 9100 (shown above 0, hidden at 0) and the busy dialog's progress bar. Each pane
// shows one line of plain text; the status bar repaints at once.
#pragma once

#include <QPointer>

#include "app/window/BusyDlg.h"
#include "foundation/StatusSink.h"

class QLabel;
class QProgressBar;
class QStatusBar;

class CGuiStatusSink final : public IStatusSink {
public:
    struct Parts {
        QStatusBar* statusBar = nullptr;
        QLabel* messagePane = nullptr;
        QLabel* statsPane = nullptr;
        QProgressBar* progressBar = nullptr;
        CBusyDlg* busyDialog = nullptr;
    };
    explicit CGuiStatusSink(const Parts& parts);

    void ShowStatusText(uint32_t paneId, std::string_view text) override;
    void ShowProgress(int percent, long extra) override;

private:
    QPointer<QStatusBar> m_statusBar;
    QPointer<QLabel> m_messagePane;
    QPointer<QLabel> m_statsPane;
    QPointer<QProgressBar> m_progressBar;
    QPointer<CBusyDlg> m_busyDialog;
};
