// Which main-frame navigations of the visible view go ahead, whatever the view's owner says.
#pragma once

#include <QUrl>

enum class NavigationVerdict {
    Load,    // a scheme the view shows
    Refuse,  // never loaded
    AskHost, // another scheme outside quiet mode: the view's owner decides (a mail link, say)
};

// quiet: quiet mode or a check running. A file: address loads only when it names a regular file
// or a folder (a FIFO or a device would never end loading), in every mode.
NavigationVerdict DecideMainFrameNavigation(const QUrl& url, bool quiet);
// Whether a new window's address may load in the view in place of a window: http and https.
bool IsWebAddress(const QUrl& url);
