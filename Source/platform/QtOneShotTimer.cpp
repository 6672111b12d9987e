// The QTimer one-shot timer.
#include "platform/QtOneShotTimer.h"

#include <QObject>
#include <QTimer>

namespace {

// Holds at most one pending callback: Start replaces it, and QTimer::start restarts a timer that
// is already running.
class CQtOneShotTimer final : public IOneShotTimer {
public:
    CQtOneShotTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Taken out first: the callback may start the timer again.
            auto onFire = std::move(m_onFire);
            // A moved-from std::function is valid but unspecified, so it is cleared explicitly
            // before the callback runs.
            m_onFire = nullptr;
            if (onFire)
                onFire();
        });
    }

    void Start(int ms, std::function<void()> onFire) override
    {
        m_onFire = std::move(onFire);
        m_timer.start(ms);
    }

    void Cancel() override
    {
        m_timer.stop();
        // Clearing the callback releases whatever it captured as soon as the timer is cancelled.
        m_onFire = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_onFire;
};

} // namespace

std::unique_ptr<IOneShotTimer> CreateQtOneShotTimer()
{
    return std::make_unique<CQtOneShotTimer>();
}
