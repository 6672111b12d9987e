// The installed main-window factory.
#include "app/MainWindow.h"

namespace {

// Stays empty until SetMainWindowFactory installs one; GetMainWindowFactory returns this same
// object by reference.
MainWindowFactory g_factory;

} // namespace

void SetMainWindowFactory(MainWindowFactory factory)
{
    g_factory = std::move(factory);
}

const MainWindowFactory& GetMainWindowFactory()
{
    return g_factory;
}
