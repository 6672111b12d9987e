// Per-user folders, standing in for the shell's special folders: the home folder, the
// XDG data and config homes and the documents folder of user-dirs.dirs. Paths come back
// without a trailing "/"; empty when they cannot be found.
#pragma once

#include <string>

// $HOME when it is absolute, else the home folder of the password database.
std::string GetHomeFolder();

// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string GetXdgDataHome();

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string GetXdgConfigHome();

// XDG_DOCUMENTS_DIR of <config home>/user-dirs.dirs when it is "$HOME/..." or "/...";
// otherwise the home folder.
std::string GetDocumentsFolder();

// Makes every missing level of path (mode 0700: settings, logs and data are the user's own).
// 0 when path is a folder afterwards, else the errno of the failure.
int MakePrivateFolderPath(const std::string& path);
