// Shows something (the busy dialog) now or after a delay, so that an operation shorter than the
// delay never shows it. Runs over an injected one-shot timer of the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/OneShotTimer.h"

class CDelayedShow {
public:
    // timer is borrowed and must outlive this object.
    CDelayedShow(IOneShotTimer& timer, std::function<void()> show);
    ~CDelayedShow();
    CDelayedShow(const CDelayedShow&) = delete;
    CDelayedShow& operator=(const CDelayedShow&) = delete;

    // 0 or less shows at once; otherwise after ms, replacing a pending show.
    void Start(int ms);
    // Drops a pending show, also a tick of the timer that is already on its way.
    void Cancel();
    bool IsPending() const { return m_pending; }

private:
    IOneShotTimer& m_timer;
    std::function<void()> m_show;
    uint64_t m_generation = 0;
    bool m_pending = false;
};
