// The busy dialog.
#include "app/window/BusyDlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/UiText.h"
#include "foundation/RunState.h"

namespace {

constexpr uint32_t kIdsStop = 40968;
constexpr int kTextWidth = 320;

} // namespace

CBusyDlg::CBusyDlg(QWidget* frame, std::unique_ptr<IOneShotTimer> timer)
    : CDialogEx(frame), m_timer(std::move(timer)), m_delayedShow(*m_timer, [this] {
          if (ParentUsable())
              ShowCentred();
      })
{
    setObjectName(QStringLiteral("dialog208"));
    setWindowTitle(QStringLiteral("_PRODUCT_"));
    setModal(false);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("ctl10001"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMinimumWidth(kTextWidth);
    m_text->setText(UiText(kIdsPleaseWait));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ctl10179"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_stop = new QPushButton(UiText(kIdsStop), this);
    m_stop->setObjectName(QStringLiteral("ctl10212"));
    m_stop->setEnabled(false);
    m_stop->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    layout->addWidget(m_stop, 0, Qt::AlignHCenter);
    // Stop starts disabled; UpdateControls enables it for the run states that can be stopped.
    ConnectGuarded(m_stop, &QPushButton::clicked, this, [] { RequestStop(); });
    ReplaceProductNames();
}

CBusyDlg::~CBusyDlg()
{
    // Cancelling stops a pending show from calling back into a destroyed dialog through its
    // captured this.
    m_delayedShow.Cancel();
}

void CBusyDlg::SetText(uint32_t id)
{
    m_text->setText(UiText(id));
}

void CBusyDlg::SetStatsText(std::string_view text)
{
    m_text->setText(PlainUiText(text, false));
}

void CBusyDlg::SetProgress(int percent)
{
    // Out-of-range values are clamped; for example, -5 shows 0 and 130 shows 100.
    m_progress->setValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
    // Painted now; the pumps alone dispatch events, never a progress report.
    if (isVisible())
        repaint();
}

void CBusyDlg::UpdateControls(int runState)
{
    const bool stoppable = runState == kRunChecking || runState == kRunUnused;
    if (m_stop->isEnabled() != stoppable)
        m_stop->setEnabled(stoppable);
}

bool CBusyDlg::ParentUsable() const
{
    QWidget* frame = parentWidget();
    QWidget* modal = QApplication::activeModalWidget();
    // The parent counts as usable when it is enabled and no modal widget other than this dialog is
    // active.
    return (frame == nullptr || frame->isEnabled()) && (modal == nullptr || modal == this);
}

void CBusyDlg::ShowCentred()
{
    if (QWidget* frame = parentWidget()) {
        adjustSize();
        // adjustSize comes first so the size is current; the move then puts the dialog's centre on
        // the parent's centre.
        move(frame->geometry().center() - rect().center());
    }
    show();
    raise();
}

void CBusyDlg::ShowNow()
{
    m_delayedShow.Cancel();
    // Stop is synced with the current run state only on an immediate show; a delayed show keeps
    // the button as it was.
    UpdateControls(GetRunState());
    ShowCentred();
}

void CBusyDlg::ShowAfter(int ms)
{
    m_delayedShow.Start(ms);
}

void CBusyDlg::HideNow()
{
    m_delayedShow.Cancel();
    hide();
}

void CBusyDlg::showEvent(QShowEvent* event)
{
    CDialogEx::showEvent(event);
    // Shown by its parent while nothing runs: it goes again.
    if (GetRunState() == kRunIdle)
        QMetaObject::invokeMethod(this, [this] {
            if (GetRunState() == kRunIdle)
                hide();
        }, Qt::QueuedConnection);
}
