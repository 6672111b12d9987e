// Private temporary folders: made fresh with mkdtemp (mode 0700) below the system's
// temporary folder, never an existing folder that someone else could have prepared.
#pragma once

#include <string>

// $TMPDIR when it names an absolute existing folder, else "/tmp"; no trailing "/".
std::string GetTempFolderBase();

// Makes a new folder base/<prefix>XXXXXX (mode 0700) and stores its path, without a
// trailing "/", in made. Returns 0 or the errno of the failure.
int MakePrivateFolder(const std::string& base, const std::string& prefix, std::string& made);
