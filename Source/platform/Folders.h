// Per-user folders, standing in for the shell's special folders: the home folder, the
// XDG data and config homes and the documents folder of user-dirs.dirs. Paths come back
// without a trailing "/"; empty when they cannot be found.
#pragma once

#include <string>

// The user's home: the folder SetUserHomeFolder gave, else $HOME when it is absolute, else the
// home folder of the password database.
std::string GetHomeFolder();

// In a process whose $HOME belongs to the browser engine (PrepareBrowserEnvironment gives the
// engine a private one), the user's own home, from which the program's folders start and which
// started programs get as their $HOME; "" (the default) for none: then $HOME is the user's.
void SetUserHomeFolder(std::string home);
std::string GetUserHomeFolder();
// The same for the user's data home ($XDG_DATA_HOME goes to the engine with $HOME).
void SetUserDataHome(std::string folder);
std::string GetUserDataHome();

// The folder SetUserDataHome gave, else $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string GetXdgDataHome();

// $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string GetXdgConfigHome();

// XDG_DOCUMENTS_DIR of <config home>/user-dirs.dirs when it is "$HOME/..." or "/...";
// otherwise the home folder.
std::string GetDocumentsFolder();

// Makes every missing level of path (mode 0700: settings, logs and data are the user's own).
// 0 when path is a folder afterwards, else the errno of the failure.
int MakePrivateFolderPath(const std::string& path);
