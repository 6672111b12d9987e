// The screen-saver guard.
#include "app/ScreenSaverGuard.h"

#include "foundation/RunState.h"

CScreenSaverGuard::CScreenSaverGuard(std::unique_ptr<IScreenSaverInhibitor> inhibitor)
    : m_inhibitor(std::move(inhibitor))
{}

CScreenSaverGuard::~CScreenSaverGuard()
{
    Update(kRunExiting);
}

void CScreenSaverGuard::Update(int runState)
{
    if (!m_inhibitor)
        return;
    if (runState == kRunChecking) {
        // Asked once per check: a desktop without the service is not asked at every refresh.
        if (!m_asked) {
            m_asked = true;
            m_inhibited = m_inhibitor->Inhibit();
        }
        return;
    }
    m_asked = false;
    if (m_inhibited) {
        m_inhibited = false;
        m_inhibitor->UnInhibit();
    }
}
