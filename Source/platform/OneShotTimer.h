// A one-shot timer of the user-interface thread, for delays such as the late appearance of
// the busy dialog. QtOneShotTimer implements it over QTimer; tests use a manual timer.
#pragma once

#include <functional>

class IOneShotTimer {
public:
    virtual ~IOneShotTimer() = default;
    // Calls onFire once after ms milliseconds on the user-interface thread; a running start is
    // replaced.
    virtual void Start(int ms, std::function<void()> onFire) = 0;
    virtual void Cancel() = 0;
};
