// The browser layer's parts that need no engine: the headless start, script literals and the
// null engine.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/browser/ScriptText.h"
#include "support/FileBytes.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

// Unset and empty variables both read as an empty string, so the checks below treat the two alike.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

TEST(BrowserEnvironment, HeadlessStartKeepsWhatIsSet)
{
    {
        ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
            platform("QT_QPA_PLATFORM", nullptr);
        ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", "--lang=de"), runtime("XDG_RUNTIME_DIR", nullptr);
        // With no display, no Wayland display and no platform chosen, the start picks the
        // offscreen platform, adds its flags after those already set, and creates a runtime folder
        // because none was given.
        PrepareBrowserEnvironment();
        EXPECT_EQ(Env("QT_QPA_PLATFORM"), "offscreen");
        // As root, --no-sandbox comes before --disable-gpu, and in either case the existing
        // --lang=de stays first.
        std::string expected = ::geteuid() == 0 ? "--lang=de --no-sandbox --disable-gpu" : "--lang=de --disable-gpu";
        EXPECT_EQ(Env("QTWEBENGINE_CHROMIUM_FLAGS"), expected);
        // Twice adds nothing.
        PrepareBrowserEnvironment();
        EXPECT_EQ(Env("QTWEBENGINE_CHROMIUM_FLAGS"), expected);
        struct stat info {};
        // The new runtime folder must be private to the user (mode 0700), and the test removes it
        // by hand afterwards.
        ASSERT_EQ(::stat(Env("XDG_RUNTIME_DIR").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ::rmdir(Env("XDG_RUNTIME_DIR").c_str());
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    }
    {
        // A display, or a platform already chosen, is left alone; so is the runtime folder.
        ScopedEnv display("DISPLAY", ":5"), platform("QT_QPA_PLATFORM", nullptr),
            flags("QTWEBENGINE_CHROMIUM_FLAGS", nullptr);
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1");
        // With DISPLAY set, no headless setting is applied: no platform and no --disable-gpu, and
        // the given runtime folder is kept. Only root still gets --no-sandbox.
        PrepareBrowserEnvironment();
        EXPECT_EQ(Env("QT_QPA_PLATFORM"), "");
        EXPECT_EQ(Env("QTWEBENGINE_CHROMIUM_FLAGS"), ::geteuid() == 0 ? "--no-sandbox" : "");
        EXPECT_EQ(Env("XDG_RUNTIME_DIR"), "/run/user/1");
    }
    {
        ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), platform("QT_QPA_PLATFORM", "xcb");
        ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", nullptr), runtime("XDG_RUNTIME_DIR", "/run/user/1");
        // A platform chosen in advance is kept even without a display, and --disable-gpu is then
        // left out.
        PrepareBrowserEnvironment();
        EXPECT_EQ(Env("QT_QPA_PLATFORM"), "xcb");
        EXPECT_EQ(Env("QTWEBENGINE_CHROMIUM_FLAGS").find("--disable-gpu"), std::string::npos);
    }
}

TEST(BrowserEnvironment, TheEngineGetsAHomeOfItsOwnAndTheUserKeepsTheirs)
{
    TempDir dir;
    std::string user = dir / "user";
    std::filesystem::create_directories(user);
    // Here TMPDIR ends in a slash, yet the engine home must start with dir followed directly by
    // the prefix, so the slash must not be doubled.
    ScopedEnv home("HOME", user.c_str()), config("XDG_CONFIG_HOME", nullptr), data("XDG_DATA_HOME", nullptr),
        cache("XDG_CACHE_HOME", (user + "/.cache").c_str()), tmp("TMPDIR", (dir / "").c_str());
    ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), platform("QT_QPA_PLATFORM", nullptr),
        flags("QTWEBENGINE_CHROMIUM_FLAGS", nullptr), runtime("XDG_RUNTIME_DIR", "/run/user/1");
    // Besides the headless settings, this call points HOME at a new engine home with mode 0700 and
    // keeps the user's folders for the program's own lookups.
    PrepareBrowserEnvironment();
    std::string engine = GetEngineHomeFolder();
    ASSERT_FALSE(engine.empty());
    EXPECT_EQ(Env("HOME"), engine);
    EXPECT_EQ(engine.rfind(dir / "quorvale-engine-", 0), 0u) << engine;
    struct stat info {};
    ASSERT_EQ(::stat(engine.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The program's folders and the libraries' configuration stay the user's.
    EXPECT_EQ(GetHomeFolder(), user);
    // XDG_CONFIG_HOME is fixed to the user's config folder, so libraries that read it keep the
    // user's settings even though HOME has moved.
    EXPECT_EQ(GetXdgConfigHome(), user + "/.config");
    EXPECT_EQ(Env("XDG_CONFIG_HOME"), user + "/.config");
    EXPECT_EQ(GetXdgDataHome(), user + "/.local/share");
    // The engine's scratch files and every cache go below its home.
    EXPECT_EQ(Env("XDG_DATA_HOME"), engine + "/.local/share");
    EXPECT_EQ(Env("XDG_CACHE_HOME"), "");
    // Once made, it stays.
    PrepareBrowserEnvironment();
    EXPECT_EQ(GetEngineHomeFolder(), engine);
    EXPECT_EQ(Env("HOME"), engine);

    // A started program gets the user's home.
    std::string seen = dir / "seen";
    // The child writes to a .part file and then renames it, so the polling loop below sees the
    // result file only once it is complete.
    ASSERT_EQ(StartDetachedProcess({"/bin/sh", "-c",
                                    "printf '%s %s' \"$HOME\" \"$XDG_DATA_HOME\" > '" + seen + ".part' && mv '" +
                                        seen + ".part' '" + seen + "'"}),
              0);
    while (!std::filesystem::exists(seen))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The child gets the user's HOME and data home rather than the engine's, so programs started
    // from here keep the user's folders.
    EXPECT_EQ(ReadFileBytes(seen), user + " " + user + "/.local/share");
    // Resets the remembered user home and data home so that later tests in this process do not see
    // this test's temporary folders.
    SetUserHomeFolder("");
    SetUserDataHome("");
}

TEST(ScriptText, JsonQuoteKeepsScriptsIntact)
{
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\r\nend\t", "\"line\\r\\nend\\t\""},
        {"</script>", "\"\\u003c/script\\u003e\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\xE2\x80\xA8|\xE2\x80\xA9", "\"\\u2028|\\u2029\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonQuote(c.text), c.quoted) << c.text;
}

TEST(BrowserEngine, NullEngineAndDisabledEngine)
{
    // After shutdown the accessor returns a null engine whose view and renderer factories return
    // nullptr, and no visible view remains.
    ShutdownBrowserEngine();
    EXPECT_TRUE(GetBrowserEngine().IsNull());
    EXPECT_EQ(GetBrowserEngine().CreateView(), nullptr);
    EXPECT_EQ(GetBrowserEngine().CreateRenderer("agent"), nullptr);
    EXPECT_EQ(GetVisibleView(), nullptr);
    {
        // Setting the browser choice variable to none disables the engine, and webengine does not.
        ScopedEnv choice("QUORVALE_BROWSER", "none");
        EXPECT_TRUE(IsBrowserEngineDisabled());
    }
    ScopedEnv choice("QUORVALE_BROWSER", "webengine");
    EXPECT_FALSE(IsBrowserEngineDisabled());
}
