// The dialog closer of a check. A crawl over many pages must never wait for a person: while it
// runs, the program's own web pages answer script dialogs, window.open and file choosers
// themselves (quiet mode). Nothing here touches any window, least of all another program's.
#pragma once

// Quiet mode on, for the crawl and the main frame's exit question.
void StartDialogCloser();
// Quiet mode off; returns at once.
void StopDialogCloser();

// Quiet mode for a scope, off again on every way out.
class DialogCloserScope {
public:
    DialogCloserScope() { StartDialogCloser(); }
    ~DialogCloserScope() { StopDialogCloser(); }
    DialogCloserScope(const DialogCloserScope&) = delete;
    DialogCloserScope& operator=(const DialogCloserScope&) = delete;
};
