// The recent-file list over the profile.
#include "app/RecentFiles.h"

#include <algorithm>

#include "foundation/ProfileSettings.h"

namespace {

constexpr const char* kSection = "Recent File List";

std::string EntryName(size_t index)
{
    // Index 0 gives "File1", index 3 gives "File4".
    return "File" + std::to_string(index + 1);
}

void StoreRecentFileList(const std::vector<std::string>& list)
{
    // Every slot is written, and slots past the list's end get an empty string, so a shorter list
    // clears what a longer one left behind: a list of two empties File3 and File4.
    for (size_t i = 0; i < kRecentFileCount; ++i)
        WriteProfileString(kSection, EntryName(i), i < list.size() ? list[i] : std::string());
}

} // namespace

std::vector<std::string> LoadRecentFileList()
{
    std::vector<std::string> list;
    for (size_t i = 0; i < kRecentFileCount; ++i) {
        // An empty slot or a repeated path is skipped, keeping the first (newer) copy, so later
        // entries move up to close the gap.
        std::string path = GetProfileString(kSection, EntryName(i), "");
        if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(std::move(path));
    }
    return list;
}

void AddToRecentFileList(const std::string& path)
{
    if (path.empty())
        return;
    std::vector<std::string> list = LoadRecentFileList();
    // Erasing the old copy before inserting moves a re-added path to the front; [a, b, c, d] plus
    // e becomes [e, a, b, c].
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > kRecentFileCount)
        list.resize(kRecentFileCount);
    StoreRecentFileList(list);
}

void RemoveFromRecentFileList(const std::string& path)
{
    std::vector<std::string> list = LoadRecentFileList();
    auto end = std::remove(list.begin(), list.end(), path);
    // Nothing is written when the path was not listed.
    if (end == list.end())
        return;
    list.erase(end, list.end());
    StoreRecentFileList(list);
}
