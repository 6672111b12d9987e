// Which pages are the program's own, the only ones that reach window.external: a file: address
// of an existing regular file whose canonical path (links and ".." resolved) lies in the
// install or data folder, among the temporary folder's own output ("Wendlescope/", a source
// view, the task list), or among the pages the current map wrote in this run while it writes
// its own markup. A page a template's map wrote is never own. User-interface thread.
#pragma once

#include <string_view>

bool IsOwnPageUrl(std::string_view url);
