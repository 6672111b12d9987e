// Path splitting, containment and the special folders.
#include "foundation/PathUtil.h"

#include <filesystem>
#include <vector>

#include "platform/Folders.h"

namespace fs = std::filesystem;

namespace {

// Only '/' counts as a separator. "a/b.txt" gives 2, "dir/" gives 4 (an empty name), and a path
// without a slash gives 0.
size_t FileNameStart(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The components of the lexically normal form, the empty one of a trailing "/" left out.
std::vector<fs::path> NormalComponents(std::string_view text)
{
    std::vector<fs::path> parts;
    // lexically_normal folds "." and "x/.." in the text alone, without looking at the disk. A
    // trailing slash yields an empty last element, which is skipped so that "/a/b/" and "/a/b"
    // compare equal.
    for (const fs::path& part : fs::path(text).lexically_normal()) {
        if (!part.empty())
            parts.push_back(part);
    }
    return parts;
}

} // namespace

std::string ReplaceExtension(std::string_view newExtension, std::string_view path)
{
    size_t nameStart = FileNameStart(path);
    std::string_view name = path.substr(nameStart);
    size_t dot = name.rfind('.');
    size_t keep = path.size();
    // Requiring dot > 0 keeps a leading-dot name whole: "/d/.profile" with ".md" gives
    // "/d/.profile.md". Meanwhile "/d/a.txt" gives "/d/a.md", and ".." is never split.
    if (dot != std::string_view::npos && dot > 0 && name != "..")
        keep = nameStart + dot;
    std::string result(path.substr(0, keep));
    result += newExtension;
    return result;
}

std::string ExtractFileName(std::string_view path)
{
    return std::string(path.substr(FileNameStart(path)));
}

std::string ExtractFolderPath(std::string_view path)
{
    return std::string(path.substr(0, FileNameStart(path)));
}

bool IsPathInFolder(std::string_view path, std::string_view folder)
{
    if (path.empty() || folder.empty())
        return false;
    std::vector<fs::path> pathParts = NormalComponents(path);
    std::vector<fs::path> folderParts = NormalComponents(folder);
    // The path needs strictly more components than the folder, so a folder is not inside itself.
    // "/a/b" is inside "/a/" ("/", "a", "b" against "/", "a"), and "/ab" fails because the
    // components are compared whole.
    if (pathParts.size() <= folderParts.size())
        return false;
    for (size_t i = 0; i < folderParts.size(); ++i) {
        if (pathParts[i] != folderParts[i])
            return false;
    }
    return true;
}

std::string GetSpecialFolderPath(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::Documents:
        return GetDocumentsFolder();
    case SpecialFolder::LocalAppData:
        return GetXdgDataHome();
    }
    // Reached only for a value outside the listed enumerators, which yields an empty path.
    return {};
}

std::string GetUserDataFolder()
{
    // The result ends in '/' so that a file name can be appended directly.
    return GetSpecialFolderPath(SpecialFolder::LocalAppData) + "/Zentrova/Quorvale/";
}

std::string GetProgramFilesDir()
{
    return "/usr/bin/";
}
