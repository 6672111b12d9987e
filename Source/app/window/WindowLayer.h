// The window layer of an interactive run: the message box and the main-window factory. main
// installs it on a desktop before the start-up (so that a failed installation check shows in a
// box); qshot and the window tests install it themselves.
#pragma once

void InstallMainWindowLayer();
// Removes both again (tests).
void RemoveMainWindowLayer();
