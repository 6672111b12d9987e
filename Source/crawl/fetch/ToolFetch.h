// How a user's tool program gets a web page as a local file: a GET through the browser object
// into a page file of the temporary folder.
#pragma once

#include <string>

#include "foundation/RunTool.h"

// The page at address fetched to a local file, with the fetch status; 503 without a browser.
FetchedFile FetchForTool(const std::string& address);

// Makes FetchForTool the tool runner's fetch hook. main calls it once at start-up.
void RegisterToolFetchHook();
