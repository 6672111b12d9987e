/*
 * Decides what the program's dialogs show and accept, separate from their widgets: the start
 * address and its list, the open-location choice, the found title, the file-type filters and
 * extensions, and the refusal of a save name. Most functions are pure string work. CheckWritable
 * and CheckSaveAsName also query the file system through std::filesystem and access().
 * CheckSaveAsName runs its checks in a fixed order, returns the first refusal with the path and
 * message to report, and ends with CheckWritable.
 */
#include "app/DialogDecisions.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

#include "foundation/PathUtil.h"
#include "foundation/RunState.h"
#include "foundation/Utf8.h"
#include "maps/SiteMap.h"

namespace {

// The message of a name taken by a folder, and the system errors of the checks.
constexpr uint32_t kFolderNameTaken = 0xE0029;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidName = 123;
constexpr uint32_t kNameTooLong = 206;

// The file every map folder may hold; its path must fit in the system's limits.
constexpr std::string_view kThumbnailsProbe = "/thumbnails/Unknown File Type.gif";

// symlink_status makes a dangling link count as existing; an error while querying reads as not
// existing.
bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Components are the byte runs between "/"; a leading, doubled or trailing "/" gives empty ones,
// which never exceed NAME_MAX.
bool ComponentTooLong(std::string_view path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end - start > NAME_MAX)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string WizardStartAddress(std::string_view addressBarText, bool hasDocumentAndMap, bool mapOrSourceViewShown,
                               std::string_view startPageUrl)
{
    // The start page is used only when a document with a map exists and the map or source view is
    // shown; otherwise it is the address bar's text.
    if (hasDocumentAndMap && mapOrSourceViewShown)
        return std::string(startPageUrl);
    return std::string(addressBarText);
}

std::vector<std::string> ListWithStartAddress(const std::vector<std::string>& recent, const std::string& text)
{
    std::vector<std::string> list = recent;
    // An address already listed keeps its place; a new one goes first, so {"b","c"} with "a" gives
    // {"a","b","c"}.
    if (std::find(list.begin(), list.end(), text) == list.end())
        list.insert(list.begin(), text);
    return list;
}

std::string CutToCharacters(std::string_view text, size_t maxChars)
{
    // Repairing first lets the cut count whole UTF-8 characters: continuation bytes are skipped,
    // and the cut falls at the lead byte of character maxChars + 1, so "héllo" with 2 keeps "hé"
    // (3 bytes) and 0 keeps nothing.
    std::string repaired = RepairUtf8(text);
    size_t chars = 0;
    for (size_t i = 0; i < repaired.size(); ++i) {
        if ((static_cast<unsigned char>(repaired[i]) & 0xC0) == 0x80)
            continue; // inside a character
        if (chars == maxChars) {
            repaired.resize(i);
            break;
        }
        ++chars;
    }
    return repaired;
}

LocationOpen DecideLocationOpen(std::string_view text, int runState)
{
    // An empty text gives a value-initialised result; otherwise the first member is true and the
    // second is false only while exiting.
    if (text.empty())
        return {};
    return {true, runState != kRunExiting};
}

std::string FoundTitleText(std::string_view address, std::string_view title)
{
    // A title that merely repeats the address is shown as empty.
    return title == address ? std::string() : std::string(title);
}

std::vector<FileFilter> ParseFileFilter(std::string_view filter)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // A trailing "|" adds no empty part, so "Maps|*.map|All|*.*|" gives two pairs; an odd last
    // part is dropped, and "a||b|c" keeps only (b, c).
    while (start < filter.size()) {
        size_t end = filter.find('|', start);
        if (end == std::string_view::npos)
            end = filter.size();
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].empty() && !parts[i + 1].empty())
            filters.push_back({std::string(parts[i]), std::string(parts[i + 1])});
    return filters;
}

std::string FilterDisplayName(const FileFilter& filter)
{
    // The last "(" and ")" enclose the pattern shown: "Maps (*.xml)" with "*.map" gives "Maps
    // (*.map)"; "All" with "*.*" gives "All (*.*)".
    const size_t open = filter.description.rfind('(');
    const size_t close = filter.description.rfind(')');
    if (open != std::string::npos && close != std::string::npos && open < close)
        return filter.description.substr(0, open + 1) + filter.pattern + filter.description.substr(close);
    return filter.description + " (" + filter.pattern + ")";
}

std::string ExtensionForType(std::string_view pattern)
{
    // Only the first pattern before ";" counts, from its first dot up to a wildcard: "*.map;*.xml"
    // gives ".map", while "*.*" leaves "." and "*" has no dot, so both give empty.
    std::string_view first = pattern.substr(0, pattern.find(';'));
    const size_t dot = first.find('.');
    if (dot == std::string_view::npos)
        return {};
    std::string_view extension = first.substr(dot);
    extension = extension.substr(0, extension.find_first_of("*?["));
    if (extension.size() < 2)
        return {};
    return std::string(extension);
}

std::string NameWithExtension(std::string_view path, std::string_view typeExtension, std::string_view defaultExtension)
{
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    // A name with a dot after its first character is kept as it is; "site" becomes "site.map" and
    // ".hidden" becomes ".hidden.map", with the type's extension preferred over the default.
    if (name.empty() || (dot != std::string::npos && dot > 0))
        return std::string(path);
    return std::string(path) + std::string(typeExtension.empty() ? defaultExtension : typeExtension);
}

std::string SwapExtension(std::string_view path, std::string_view extension)
{
    // A path ending in a folder, with no file name, is returned unchanged.
    if (ExtractFileName(path).empty())
        return std::string(path);
    return ReplaceExtension(extension, path);
}

std::optional<NameRefusal> CheckWritable(std::string_view path)
{
    const std::string file(path);
    // An existing file needs write access only; otherwise its folder needs write and search
    // access, and a folder that does not exist is not refused here.
    if (Exists(file))
        return access(file.c_str(), W_OK) == 0 ? std::nullopt : std::optional<NameRefusal>({file, kAccessDenied});
    std::string folder = ExtractFolderPath(path);
    // A bare name is checked against the current directory.
    if (folder.empty())
        folder = ".";
    if (Exists(folder) && access(folder.c_str(), W_OK | X_OK) != 0)
        return NameRefusal{file, kAccessDenied};
    return std::nullopt;
}

std::optional<NameRefusal> CheckSaveAsName(std::string_view path, int type, std::string_view documentExtension)
{
    const std::string file(path);
    // The save makes the map folder from the document's name with its extension.
    const std::string base =
        type == kSaveAsXml ? file : GetMapFolderPath(ReplaceExtension(documentExtension, path), true);
    // The base exists while the file does not, so a folder already holds the map folder's name.
    if (Exists(base) && !Exists(file))
        return NameRefusal{base, kFolderNameTaken};
    if (!base.empty() && (base.back() == ' ' || base.back() == '\t'))
        return NameRefusal{file, kInvalidName};
    // 33 bytes of probe path must fit below PATH_MAX with room for the terminator; both this and
    // NAME_MAX compare bytes.
    if (base.size() + kThumbnailsProbe.size() >= PATH_MAX || ComponentTooLong(base))
        return NameRefusal{file, kNameTooLong};
    std::string folder = ExtractFolderPath(path);
    // A "#" anywhere in the folder refuses the name; the reported folder loses its last character
    // when it has more than one.
    if (folder.find('#') != std::string::npos) {
        if (folder.size() > 1)
            folder.pop_back();
        return NameRefusal{folder, kInvalidName};
    }
    // Reached only when every name check passed; the result is then whatever access refusal, if
    // any, CheckWritable finds.
    return CheckWritable(path);
}
