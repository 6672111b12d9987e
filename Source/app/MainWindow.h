// The main window as the application object sees it. The window layer (Source/app/window)
// installs a factory; without one (the automatic run, the developer commands, the tests of the
// core) the program makes no window.
#pragma once

#include <functional>
#include <memory>
#include <string>

class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // Shows the window as its stored placement says.
    virtual void Show() = 0;
    // The web view's status text field; "" without one.
    virtual std::string BrowserStatusText() const { return {}; }
    // From now on the window takes dropped files.
    virtual void AcceptDrops() = 0;
    // A single shot after ms that does nothing (the test switches of the command line).
    virtual void StartTestTimer(int ms) = 0;
    // Asks the window to close as the user's close would; when it closes, the event loop ends
    // with status.
    virtual void RequestClose(int status) = 0;
};

// Made by the application's start-up once the browser engine is installed, on the
// user-interface thread.
using MainWindowFactory = std::function<std::unique_ptr<IMainWindow>()>;
// Null removes it.
void SetMainWindowFactory(MainWindowFactory factory);
const MainWindowFactory& GetMainWindowFactory();
