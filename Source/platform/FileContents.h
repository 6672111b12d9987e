// Whole-file reads, and replacing a file's contents so that a failure never leaves the target
// damaged: the bytes go into a new temporary file in the target's folder, which is synced and
// renamed over it.
#pragma once

#include <string>
#include <string_view>

// Reads the whole file into bytes. Returns 0, or the errno of the failure.
int ReadFileContents(const std::string& path, std::string& bytes);

// Writes bytes to path through a temporary file in the same folder. The new file gets the mode
// of the file it replaces, else 0666 less the umask. Returns 0, or the errno of the step that
// failed; then the previous file is untouched and no temporary file stays behind.
int ReplaceFileContents(const std::string& path, std::string_view bytes);
