// The headless start of the browser engine.
#include "platform/browser/BrowserEnvironment.h"

#include <QCoreApplication>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/TempFolder.h"

namespace {

// The private runtime folder made for this process, removed again when it ends.
std::string g_madeRuntimeFolder;
// The engine's home, the same.
std::string g_engineHome;

void RemoveMadeRuntimeFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_madeRuntimeFolder, ec);
}

void RemoveEngineHome()
{
    std::error_code ec;
    std::filesystem::remove_all(g_engineHome, ec);
}

// Gives the engine a home of its own once: whatever it keeps there goes with the process.
void MakeEngineHome()
{
    if (!g_engineHome.empty())
        return;
    // Without a home of the user's the program's folders have no place either: nothing to keep.
    std::string userHome = GetHomeFolder();
    std::string made;
    if (userHome.empty() || MakePrivateFolder(GetTempFolderBase(), "quorvale-engine-", made) != 0)
        return;
    g_engineHome = made;
    std::atexit(RemoveEngineHome);
    // The font configuration names the user's font folders by the user's home: read it now.
    FcInit();
    // The libraries keep reading the user's configuration; the engine's scratch files go to the
    // data folder, and caches to the cache folder, that $HOME implies: both below its home.
    std::string userData = GetXdgDataHome();
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config == nullptr || *config == '\0')
        ::setenv("XDG_CONFIG_HOME", GetXdgConfigHome().c_str(), 1);
    std::string engineData = g_engineHome + "/.local/share";
    std::error_code ec;
    std::filesystem::create_directories(engineData, ec);
    SetUserHomeFolder(userHome);
    SetUserDataHome(userData);
    ::setenv("XDG_DATA_HOME", engineData.c_str(), 1);
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", g_engineHome.c_str(), 1);
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Appends flag to the engine's flags unless it is there already.
void AddEngineFlag(std::string& flags, const char* flag)
{
    if (flags.find(flag) != std::string::npos)
        return;
    if (!flags.empty())
        flags += ' ';
    flags += flag;
}

} // namespace

BrowserEnvironmentChoice DecideBrowserEnvironment(const BrowserEnvironmentFacts& facts)
{
    BrowserEnvironmentChoice choice;
    choice.platform = facts.platform;
    if (!facts.display && facts.platform.empty())
        choice.platform = "offscreen";
    choice.engineFlags = facts.engineFlags;
    if (facts.root)
        AddEngineFlag(choice.engineFlags, "--no-sandbox");
    if (choice.platform == "offscreen")
        AddEngineFlag(choice.engineFlags, "--disable-gpu");
    choice.makeRuntimeFolder = !facts.runtimeFolder;
    return choice;
}

void PrepareBrowserEnvironment()
{
    BrowserEnvironmentFacts facts;
    facts.root = ::geteuid() == 0;
    facts.display = !Variable("DISPLAY").empty() || !Variable("WAYLAND_DISPLAY").empty();
    facts.platform = Variable("QT_QPA_PLATFORM");
    facts.engineFlags = Variable("QTWEBENGINE_CHROMIUM_FLAGS");
    facts.runtimeFolder = !Variable("XDG_RUNTIME_DIR").empty();
    BrowserEnvironmentChoice choice = DecideBrowserEnvironment(facts);

    if (choice.platform != facts.platform)
        ::setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
    if (choice.engineFlags != facts.engineFlags)
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", choice.engineFlags.c_str(), 1);
    if (choice.makeRuntimeFolder) {
        // mkdtemp makes the folder 0700, as the runtime folder must be.
        std::string pattern = "/tmp/quorvale-runtime-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
            if (g_madeRuntimeFolder.empty()) {
                g_madeRuntimeFolder = pattern;
                std::atexit(RemoveMadeRuntimeFolder);
            }
        }
    }
    MakeEngineHome();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

std::string GetEngineHomeFolder()
{
    return g_engineHome;
}
