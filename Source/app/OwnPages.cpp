// The own-page rule of the web view.
#include "app/OwnPages.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "foundation/PathUtil.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "platform/AsciiCase.h"
#include "maps/MapPageRecord.h"
#include "maps/SiteMap.h"
#include "maps/sourceview/ViewPageThread.h"
#include "platform/Url.h"

namespace {

// The path resolved (links and ".."), none when it does not exist.
std::optional<std::string> Canonical(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

// The folder resolved, with a trailing "/"; none when it does not exist.
std::optional<std::string> CanonicalFolder(const std::string& folder)
{
    std::optional<std::string> resolved = Canonical(folder);
    if (resolved && resolved->back() != '/')
        *resolved += '/';
    return resolved;
}

// Whether path lies below folder (any depth); folder ends in "/".
bool IsBelow(const std::string& path, const std::optional<std::string>& folder)
{
    return folder && path.size() > folder->size() && path.starts_with(*folder);
}

bool IsTempFolderOutput(const std::string& path)
{
    std::optional<std::string> temp = FindProcessTempFolder();
    if (!temp)
        return false;
    std::optional<std::string> folder = CanonicalFolder(*temp);
    if (!IsBelow(path, folder))
        return false;
    const std::string_view rest = std::string_view(path).substr(folder->size());
    if (rest.starts_with("Wendlescope/"))
        return true;
    // Directly in the folder: a source view or the task list.
    if (rest.find('/') != std::string_view::npos)
        return false;
    return rest == "tasks.htm" || (rest.size() > std::string_view(kSourceViewExtension).size() &&
                                   rest.ends_with(kSourceViewExtension));
}

bool IsCurrentMapPage(const std::string& path)
{
    const CSiteMap* map = CSiteMap::GetCurrentMap();
    if (map == nullptr || !map->WritesOwnMarkup() || map->GetPagePath().empty())
        return false;
    return IsBelow(path, CanonicalFolder(ExtractFolderPath(map->GetPagePath()))) && IsRecordedMapPage(*map, path);
}

} // namespace

bool IsOwnPageUrl(std::string_view url)
{
    if (url.size() < 5 || !EqualsNoCase(url.substr(0, 5), "file:"))
        return false;
    std::optional<std::string> local = FileUrlToPath(url);
    if (!local)
        return false;
    std::optional<std::string> path = Canonical(*local);
    struct stat facts {};
    if (!path || ::stat(path->c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return false;
    // A template's page stays foreign wherever it lies.
    if (IsForeignMapPage(*path))
        return false;
    if (HasGlobalPrefs()) {
        const CPrefs& prefs = GetGlobalPrefs();
        if (IsBelow(*path, CanonicalFolder(prefs.installFolder)) || IsBelow(*path, CanonicalFolder(prefs.dataFolder)))
            return true;
    }
    return IsTempFolderOutput(*path) || IsCurrentMapPage(*path);
}
