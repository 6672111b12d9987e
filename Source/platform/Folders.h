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
