// The window layer.
#include "app/window/WindowLayer.h"

#include "app/MainWindow.h"
#include "app/window/MainFrame.h"
#include "app/window/MessageBox.h"
#include "foundation/Error.h"

void InstallMainWindowLayer()
{
    InstallMessageBox();
    // The message box goes in before the factory; RemoveMainWindowLayer undoes both by setting
    // each hook to null.
    SetMainWindowFactory([] { return std::make_unique<CMainFrame>(); });
}

void RemoveMainWindowLayer()
{
    SetMainWindowFactory(nullptr);
    SetMessageBoxHook(nullptr);
}
