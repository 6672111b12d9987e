// The record of the pages the maps wrote.
#include "maps/MapPageRecord.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "foundation/PathUtil.h"
#include "maps/SiteMap.h"

namespace {

// The one store behind every function here: own maps a root map's address to the canonical paths
// of its pages, foreign holds the paths written by maps that do not write their own markup, and
// mutex guards both.
struct PageRecords {
    std::mutex mutex;
    std::map<const CSiteMap*, std::set<std::string>> own; // by root map
    std::set<std::string> foreign;
};

// Never destroyed: a map that outlives the statics (the current map at process end) still
// forgets its pages.
PageRecords& Records()
{
    // Made on the first call; the initialisation of a function-local static runs once even when
    // several threads call at the same time.
    static PageRecords* records = new PageRecords;
    return *records;
}

// Climbs the parent links to the map with no parent, so a map without a parent is its own root.
// This is why a sub-map's pages are filed under the same key that ForgetMapPages and
// IsRecordedMapPage use for the top map.
const CSiteMap& RootOf(const CSiteMap& map)
{
    const CSiteMap* root = &map;
    while (root->GetParentMap() != nullptr)
        root = root->GetParentMap();
    return *root;
}

// The folder resolved (links and "..") when it exists, then the file name.
std::string CanonicalPagePath(const std::string& path)
{
    const std::string folder = ExtractFolderPath(path);
    const std::string name = ExtractFileName(path);
    if (folder.empty() || name.empty())
        return path;
    // With a null buffer, realpath allocates the result, which std::free releases. It fails when
    // the folder does not exist, and then the path is returned as given.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
    if (!resolved)
        return path;
    std::string canonical(resolved.get());
    // realpath gives no trailing slash except for "/", so "/a" and "x.htm" give "/a/x.htm" while
    // "/" stays "/".
    if (canonical.empty() || canonical.back() != '/')
        canonical += '/';
    return canonical + name;
}

} // namespace

void RecordMapPage(const CSiteMap& map, const std::string& path)
{
    if (path.empty())
        return;
    std::string canonical = CanonicalPagePath(path);
    PageRecords& records = Records();
    std::lock_guard lock(records.mutex);
    if (!map.WritesOwnMarkup()) {
        records.foreign.insert(std::move(canonical));
        return;
    }
    // A page that an own map writes after a template's map wrote it stops counting as foreign.
    records.foreign.erase(canonical);
    records.own[&RootOf(map)].insert(std::move(canonical));
}

void ForgetMapPages(const CSiteMap& map)
{
    PageRecords& records = Records();
    std::lock_guard lock(records.mutex);
    // Erases only the entry keyed by this exact address; a sub-map has no entry of its own, so
    // forgetting it removes nothing.
    records.own.erase(&map);
}

bool IsRecordedMapPage(const CSiteMap& map, const std::string& canonicalPath)
{
    PageRecords& records = Records();
    std::lock_guard lock(records.mutex);
    auto found = records.own.find(&map);
    // The lookup is exact, so callers must pass a path already made canonical the same way
    // RecordMapPage made it.
    return found != records.own.end() && found->second.contains(canonicalPath);
}

bool IsForeignMapPage(const std::string& canonicalPath)
{
    PageRecords& records = Records();
    std::lock_guard lock(records.mutex);
    return records.foreign.contains(canonicalPath);
}
