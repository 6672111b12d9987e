// A one-shot timer that tests advance by hand: nothing happens until Advance passes the due time.
#pragma once

#include <functional>
#include <optional>

#include "platform/OneShotTimer.h"

class ManualTimer final : public IOneShotTimer {
public:
    void Start(int ms, std::function<void()> onFire) override
    {
        m_due = m_now + ms;
        m_onFire = std::move(onFire);
    }
    void Cancel() override
    {
        m_due.reset();
        m_onFire = nullptr;
    }

    // Moves the clock on; the timer fires with the clock at its due time.
    void Advance(int ms)
    {
        const int end = m_now + ms;
        while (m_due && *m_due <= end) {
            m_now = *m_due;
            m_due.reset();
            auto onFire = std::move(m_onFire);
            m_onFire = nullptr;
            if (onFire)
                onFire();
        }
        m_now = end;
    }

    int Now() const { return m_now; }
    bool IsRunning() const { return m_due.has_value(); }

private:
    int m_now = 0;
    std::optional<int> m_due;
    std::function<void()> m_onFire;
};
