// Running a user's tool program (an editor, a validator) on a page: the page is fetched to
// a local file when it is not one, and the tool is started on that file.
#pragma once

#include <functional>
#include <string>

// What the tool runs on: a page's address and protocol kind; for a local file (kind 2)
// the file's path.
struct ToolTarget {
    std::string address;
    int protocolKind = 0;
    std::string localPath;
};

inline constexpr int kProtocolKindFile = 2;

struct FetchedFile {
    int httpStatus = 0;
    std::string localPath;
};

// Fetches an address to a local file; registered by the fetcher.
using ToolFetchHook = std::function<FetchedFile(const std::string& address)>;
void SetToolFetchHook(ToolFetchHook hook);

// Starts tool with the target's local file (made absolute) as its one argument, with no
// shell in between, inside the busy state. Errors are reported here (stop icon) and not
// passed on: no fetch hook or a status other than 200 reports the file as not found, a
// failed start the start's error.
void RunTool(const ToolTarget& target, const std::string& tool);
