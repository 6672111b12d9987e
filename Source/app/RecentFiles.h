// The recent-file list: at most four paths, newest first, no duplicates (an entry that is
// added again moves to the front), kept in the profile section "Recent File List" as "File1"
// to "File4" beside the settings.
#pragma once

#include <string>
#include <vector>

inline constexpr size_t kRecentFileCount = 4;

// The list as stored (empty entries left out).
std::vector<std::string> LoadRecentFileList();
// Puts path at the front and stores the list.
void AddToRecentFileList(const std::string& path);
// Takes path out of the list (an entry that failed to open) and stores the list.
void RemoveFromRecentFileList(const std::string& path);
