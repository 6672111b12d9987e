// The one-shot timer of the user-interface thread over QTimer (QtCore only).
#pragma once

#include <memory>

#include "platform/OneShotTimer.h"

// Create, use and destroy it on the user-interface thread.
std::unique_ptr<IOneShotTimer> CreateQtOneShotTimer();
