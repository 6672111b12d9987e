// The delayed show of the busy dialog.
#include "foundation/DelayedShow.h"

CDelayedShow::CDelayedShow(IOneShotTimer& timer, std::function<void()> show) : m_timer(timer), m_show(std::move(show))
{}

CDelayedShow::~CDelayedShow()
{
    Cancel();
}

void CDelayedShow::Start(int ms)
{
    Cancel();
    if (ms <= 0) {
        if (m_show)
            m_show();
        return;
    }
    m_pending = true;
    // A tick is honoured only while its start is the latest one.
    uint64_t generation = m_generation;
    m_timer.Start(ms, [this, generation] {
        if (generation != m_generation || !m_pending)
            return;
        m_pending = false;
        if (m_show)
            m_show();
    });
}

void CDelayedShow::Cancel()
{
    ++m_generation;
    m_pending = false;
    m_timer.Cancel();
}
