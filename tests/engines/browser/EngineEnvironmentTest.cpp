// The headless start as the test program saw it: ctest removes the display variables and gives
// one engine flag of its own, which must survive, and removes the runtime folder variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(EngineEnvironment, OffscreenSandboxFlagAndRuntimeFolder)
{
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "ctest unsets DISPLAY for this program";
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
    std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_EQ(flags.rfind("--lang=en-US", 0), 0u) << flags;
    if (::geteuid() == 0) {
        EXPECT_NE(flags.find("--no-sandbox"), std::string::npos) << flags;
    }
    EXPECT_NE(flags.find("--disable-gpu"), std::string::npos) << flags;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    struct stat info {};
    ASSERT_EQ(::stat(runtime, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}
