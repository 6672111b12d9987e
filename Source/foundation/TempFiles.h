// The per-process temporary folder and the list of temporary files that are removed at
// process end, with the clean-up hooks of the map and picture modules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// This process's private temporary folder, with a trailing "/": made on first use below
// $TMPDIR (or /tmp) with a fresh name "Quorvale" + six characters and mode 0700; every
// later call returns the same folder. Throws a CWriteError naming the base folder when it
// cannot be made: the program cannot write its outputs without it.
std::string GetProcessTempFolder();

// The folder when this process has made it; never makes it.
std::optional<std::string> FindProcessTempFolder();

// Deletes the temporary folder with everything in it (links are deleted, never followed).
// A later GetProcessTempFolder makes a new one. Called once, at process end.
void RemoveProcessTempFolder();

// Records a file to delete at process end. Any thread.
void AddTempFile(std::string path);

// Process end: calls the site-map hook; deletes every recorded file and the files of the same
// name with the extensions mapExtension, ".map", ".gif", ".jpg" and ".bmp" (outside the
// temporary folder only those written since this process started); empties the list; then
// calls the picture-list clean-ups.
void ShutdownCleanup(std::string_view mapExtension);

// Deletes the current site map; registered by the site map module.
void SetSiteMapDeleteHook(std::function<void()> hook);

// Destroys a picture list at clean-up; each is called once.
void AddPictureListCleanup(std::function<void()> cleanup);
