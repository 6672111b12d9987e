// The desktop's screen-saver inhibition over the session bus (org.freedesktop.ScreenSaver): the
// inhibitor the main window gives its screen-saver guard.
#pragma once

#include <memory>

#include "app/ScreenSaverGuard.h"

std::unique_ptr<IScreenSaverInhibitor> CreateDBusScreenSaverInhibitor();
