// File-path splitting and the special folders. Paths are bytes with "/" as the separator;
// nothing here touches the file system except the folder look-ups.
#pragma once

#include <string>
#include <string_view>

// The path with the extension of its last component replaced by newExtension (which may
// hold several dots, ".tmp.xml"); appended when there is none. The extension starts at the
// last "." of the last component; a leading dot (".hidden") starts no extension.
std::string ReplaceExtension(std::string_view newExtension, std::string_view path);

// The last component ("" for a path ending in "/").
std::string ExtractFileName(std::string_view path);

// Everything up to and including the last "/" ("" when there is none).
std::string ExtractFolderPath(std::string_view path);

// True when the lexically normalised path lies below the normalised folder: the folder's
// components are a whole-component prefix of the path's, and the path has more of them.
bool IsPathInFolder(std::string_view path, std::string_view folder);

enum class SpecialFolder {
    Documents,    // the user's documents folder
    LocalAppData, // per-user application data ($XDG_DATA_HOME)
};

// The folder's path without a trailing "/"; empty when it cannot be found.
std::string GetSpecialFolderPath(SpecialFolder folder);

// The per-user data folder of the product, $XDG_DATA_HOME/Zentrova/Quorvale/ (or below
// ~/.local/share); ends in "/". Not made here.
std::string GetUserDataFolder();

// The folder of installed programs, with a trailing "/".
std::string GetProgramFilesDir();
