// The headless start of the browser engine.
#include "platform/browser/BrowserEnvironment.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The private runtime folder made for this process, removed again when it ends.
std::string g_madeRuntimeFolder;

void RemoveMadeRuntimeFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_madeRuntimeFolder, ec);
}

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Appends flag to the engine's command-line flags unless it is there already.
void AddEngineFlag(const char* flag)
{
    const char* current = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = current != nullptr ? current : "";
    if (flags.find(flag) != std::string::npos)
        return;
    if (!flags.empty())
        flags += ' ';
    flags += flag;
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

} // namespace

void PrepareBrowserEnvironment()
{
    // The minimal platform has no fonts; the offscreen one draws text like a screen would.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The engine refuses to start its sandbox as root.
    if (::geteuid() == 0)
        AddEngineFlag("--no-sandbox");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform) == "offscreen")
        AddEngineFlag("--disable-gpu");
    if (!IsSet("XDG_RUNTIME_DIR")) {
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
