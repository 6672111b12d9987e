// Copying and clearing folders. Only the given folders are touched: symbolic links are
// never followed, neither when listing nor when deleting. Error numbers are the mapped
// operating-system numbers (ErrnoToSystemError).
#pragma once

#include <cstdint>
#include <string>

// Creates dest (an existing folder is fine) and copies every regular file of src (not its
// sub-folders) into it, overwriting: each copy goes through a temporary file in dest that
// replaces the old file only once complete. A failed copy is logged and the others still go;
// false when dest cannot be made or any copy failed.
bool CopyFolder(const std::string& dest, const std::string& src);

// Creates dest when missing and copies every regular file of src (not its sub-folders)
// into it, overwriting; with move, each source file is deleted once its own copy has
// succeeded. Returns 0, or the error of the last failure, or of a source it cannot list.
uint32_t CopyFolderFiles(const std::string& dest, const std::string& src, bool move);

// Deletes everything inside folder, hidden entries and sub-folders included; the folder
// itself stays. A link is deleted as a link. Carries on past entries it cannot delete and
// returns 0 or the last error. An empty, relative or root path is refused (error 87).
uint32_t DeleteFolderContents(const std::string& folder);
