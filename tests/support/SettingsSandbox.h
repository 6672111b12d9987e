// Points every folder the settings touch at a fresh temporary folder for one test: the settings
// file, the config, data and home folders, the install folder, the log folder and $TMPDIR. No
// test reads or writes the user's own settings. In a program whose browser engine owns $HOME and
// $XDG_DATA_HOME (PrepareBrowserEnvironment), the user's home and data folder are set as the
// program's own instead, and the engine keeps its home.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SettingsConnection.h"
#include "foundation/TempFiles.h"
#include "platform/Folders.h"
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
        // Where the browser engine owns $HOME (a program that prepared its environment), the
        // user's home is the program's own setting.
        m_userHome = GetUserHomeFolder();
        m_userData = GetUserDataHome();
        if (m_userHome.empty()) {
            Set("HOME", m_dir / "home");
            Set("XDG_DATA_HOME", m_dir / "data");
        } else {
            SetUserHomeFolder(m_dir / "home");
            SetUserDataHome(m_dir / "data");
        }
        Set("TMPDIR", m_dir / "tmp");
        Set("QUORVALE_HOME", m_dir / "install");
        Set("QUORVALE_LOG_DIR", m_dir / "logs");
        // Whatever an earlier test of this process left open or made belongs to its own folders.
        CloseSettingsStore();
        RemoveProcessTempFolder();
    }
    ~SettingsSandbox()
    {
        if (!m_userHome.empty()) {
            SetUserHomeFolder(m_userHome);
            SetUserDataHome(m_userData);
        }
        m_other.reset();
        CloseSettingsStore();
        RemoveProcessTempFolder();
    }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    const std::string& SettingsPath() const { return m_settings; }
    // A connection of its own to the settings file: what another process sees and does.
    SettingsStore& Other()
    {
        if (!m_other)
            m_other = std::make_unique<SettingsStore>(m_settings);
        return *m_other;
    }
    // Closes that connection (the last one to close folds the log back into the file).
    void CloseOther() { m_other.reset(); }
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
    std::string m_userHome; // the user's home and data folder the program had, when the engine
    std::string m_userData; // owns $HOME
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    std::unique_ptr<SettingsStore> m_other;
};
