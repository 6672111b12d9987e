// Points every folder the settings touch at a fresh temporary folder for one test: the settings
// file, the config, data and home folders, the install folder, the log folder and $TMPDIR. No
// test reads or writes the user's own settings.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/SettingsConnection.h"
#include "foundation/TempFiles.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

class SettingsSandbox {
public:
    SettingsSandbox()
    {
        for (const char* folder : {"config", "data", "home", "tmp", "install", "logs"})
            std::filesystem::create_directories(m_dir.Path() / folder);
        m_settings = m_dir / "config/settings.sqlite";
        Set("QUORVALE_SETTINGS", m_settings);
        Set("XDG_CONFIG_HOME", m_dir / "config");
        Set("XDG_DATA_HOME", m_dir / "data");
        Set("HOME", m_dir / "home");
        Set("TMPDIR", m_dir / "tmp");
        Set("QUORVALE_HOME", m_dir / "install");
        Set("QUORVALE_LOG_DIR", m_dir / "logs");
        // Whatever an earlier test of this process left open or made belongs to its own folders.
        CloseSettingsStore();
        RemoveProcessTempFolder();
    }
    ~SettingsSandbox()
    {
        CloseSettingsStore();
        RemoveProcessTempFolder();
    }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    const std::string& SettingsPath() const { return m_settings; }
    const TempDir& Dir() const { return m_dir; }
    std::string InstallFolder() const { return m_dir / "install/"; }
    std::string HomeFolder() const { return m_dir / "home"; }

private:
    void Set(const char* name, const std::string& value)
    {
        m_env.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
    }

    TempDir m_dir;
    std::string m_settings;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};
