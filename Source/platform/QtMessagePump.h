// The event pump over Qt's event loop (QtCore only), for the application and for the offscreen
// platform. The two thread messages travel as posted events to one receiver object on the
// user-interface thread, which is the thread of the QCoreApplication.
#pragma once

#include <memory>

#include "platform/MessagePump.h"

// Call on the user-interface thread once the application object exists; install the result with
// InstallMessagePump.
std::unique_ptr<IMessagePump> CreateQtMessagePump();
