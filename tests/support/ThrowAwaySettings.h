// The settings of a developer command's or benchmark's run: a file in a temporary folder of its
// own ($QUORVALE_SETTINGS), removed with everything in it at the end, so that the user's own
// settings are never read or changed.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/SettingsConnection.h"

class ThrowAwaySettings {
public:
    // prefix names the folder ("<prefix>-XXXXXX" in $TMPDIR, else /tmp). With keepGiven, a
    // $QUORVALE_SETTINGS the caller set is used as it is (and kept).
    explicit ThrowAwaySettings(const char* prefix, bool keepGiven = false)
    {
        if (const char* given = std::getenv("QUORVALE_SETTINGS"); keepGiven && given != nullptr && *given != '\0') {
            m_given = true;
            return;
        }
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_folder = pattern;
        ::setenv("QUORVALE_SETTINGS", (m_folder + "/settings.sqlite").c_str(), 1);
    }
    ~ThrowAwaySettings()
    {
        CloseSettingsStore();
        std::error_code error;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, error);
    }
    ThrowAwaySettings(const ThrowAwaySettings&) = delete;
    ThrowAwaySettings& operator=(const ThrowAwaySettings&) = delete;

    // Whether the settings have a place (a folder was made, or the caller's file is used).
    bool IsMade() const { return m_given || !m_folder.empty(); }

private:
    std::string m_folder;
    bool m_given = false;
};
