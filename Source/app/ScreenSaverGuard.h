// Keeps the screen saver off while a check runs (run state 2): the desktop's inhibition is taken
// on entering the state and released on every way out of it. The desktop service is behind an
// interface (the session bus in the window layer, a fake in tests).
#pragma once

#include <memory>

class IScreenSaverInhibitor {
public:
    virtual ~IScreenSaverInhibitor() = default;
    // Whether the screen saver is now held off.
    virtual bool Inhibit() = 0;
    // Releases what Inhibit took.
    virtual void UnInhibit() = 0;
};

class CScreenSaverGuard {
public:
    explicit CScreenSaverGuard(std::unique_ptr<IScreenSaverInhibitor> inhibitor);
    // Releases a held inhibition.
    ~CScreenSaverGuard();
    CScreenSaverGuard(const CScreenSaverGuard&) = delete;
    CScreenSaverGuard& operator=(const CScreenSaverGuard&) = delete;

    // Follows the run state: takes the inhibition in state 2, releases it in any other.
    void Update(int runState);
    bool IsInhibited() const { return m_inhibited; }

private:
    std::unique_ptr<IScreenSaverInhibitor> m_inhibitor;
    bool m_inhibited = false;
    bool m_asked = false;
};
