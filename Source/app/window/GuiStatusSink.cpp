// The status sink of the main window.
#include "app/window/GuiStatusSink.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "app/UiText.h"
#include "app/window/BusyDlg.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/Utf8.h"

// The parts are held as QPointers, so any part destroyed later is skipped instead of being used.
CGuiStatusSink::CGuiStatusSink(const Parts& parts)
    : m_statusBar(parts.statusBar), m_messagePane(parts.messagePane), m_statsPane(parts.statsPane),
      m_progressBar(parts.progressBar), m_busyDialog(parts.busyDialog)
{}

void CGuiStatusSink::ShowStatusText(uint32_t paneId, std::string_view text)
{
    // Texts shown from this thread are not cut by the bridge; a pane never takes more.
    text = Utf8Truncate(text, kMaxStatusText);
    // Statistics go both to the statistics pane and to the busy dialog, which gets the cut text
    // without PlainUiText; every other pane id goes to the message pane.
    if (paneId == kStatusPaneStats) {
        if (m_statsPane)
            m_statsPane->setText(PlainUiText(text, true));
        if (m_busyDialog)
            m_busyDialog->SetStatsText(text);
    } else if (m_messagePane) {
        m_messagePane->setText(PlainUiText(text, true));
    }
}

void CGuiStatusSink::ShowProgress(int percent, long)
{
    if (m_progressBar) {
        m_progressBar->setValue(percent);
        // The bar is hidden at 0 or below and shown for any positive percent.
        m_progressBar->setVisible(percent > 0);
    }
    if (m_busyDialog)
        m_busyDialog->SetProgress(percent);
    // repaint paints at once rather than queuing an update, so the new progress shows without
    // waiting for the event loop.
    if (m_statusBar && m_statusBar->isVisible())
        m_statusBar->repaint();
}
