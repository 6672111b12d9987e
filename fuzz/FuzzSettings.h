// The settings, log and temporary files of a fuzzing process in a fresh folder of their own, so
// that no target reads or writes the user's.
#pragma once

#include <cstdlib>
#include <string>

inline void UseOwnSettingsFolder()
{
    char folder[] = "/tmp/qvfuzzXXXXXX";
    if (::mkdtemp(folder) == nullptr)
        std::abort();
    std::string base = folder;
    ::setenv("QUORVALE_SETTINGS", (base + "/settings.sqlite").c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUORVALE_HOME", "QUORVALE_LOG_DIR", "TMPDIR"})
        ::setenv(name, base.c_str(), 1);
}
