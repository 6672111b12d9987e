// The headless start of the browser engine.
#include "platform/browser/BrowserEnvironment.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// The private runtime folder made for this process, removed again when it ends.
std::string g_madeRuntimeFolder;

void RemoveMadeRuntimeFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(g_madeRuntimeFolder, ec);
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
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
