// qsnap: a developer command that takes one page snapshot through the hidden renderer, as the
// crawl and the map style preview do, and writes it as a GIF file.
//
//   qsnap [--size WxH] [--timeout MS] [--verbose] <address or path> <out.gif>
//
// The engine starts as in the program (the headless start, the application object, the web
// engine); the settings live in a throw-away folder with their defaults, "--timeout" setting
// "PageTimeout". The size is 60x44 unless given (150x150 is the preview's form). It prints the
// picture's size and the milliseconds the snapshot took; "--verbose" first prints the platform
// and whether the engine's sandbox is on. Exit status: 0 with a picture, 2 without one, 1 when
// the command or the engine cannot start (or the file cannot be written).
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

#include "engines/browser/WebEngineBrowser.h"
#include "engines/pictures/GifFile.h"
#include "engines/thumbnail/Thumbnail.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/SettingsConnection.h"
#include "platform/Url.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "support/ThrowAwaySettings.h"

namespace {

constexpr int kExitPicture = 0;
constexpr int kExitFailure = 1;
constexpr int kExitNoPicture = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qsnap [--size WxH] [--timeout MS] [--verbose] <address or path> <out.gif>\n");
    return kExitFailure;
}

bool ParseSize(const char* text, int& width, int& height)
{
    char x = 0;
    char rest = 0;
    return std::sscanf(text, "%d%c%d%c", &width, &x, &height, &rest) == 3 && (x == 'x' || x == 'X');
}

bool ParsePositive(const char* text, int& value)
{
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed <= 0 || parsed > 3600000)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// An address in the model's form, or an absolute path for anything without a scheme.
std::string SnapshotAddress(const std::string& argument)
{
    if (CrackUrl(argument, false))
        return CanonicalizeUrl(argument, UrlMode::Decode).value_or(argument);
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(argument, error);
    return error ? argument : path.string();
}

bool SandboxOff()
{
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    return (flags != nullptr && std::strstr(flags, "--no-sandbox") != nullptr) ||
           (disabled != nullptr && std::strcmp(disabled, "1") == 0);
}


} // namespace

int main(int argc, char** argv)
{
    int width = CThumbnail::kThumbWidth;
    int height = CThumbnail::kThumbHeight;
    std::optional<int> timeoutMs;
    bool verbose = false;
    std::string address;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        int value = 0;
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!ParseSize(argv[++i], width, height))
                return Usage();
        } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            if (!ParsePositive(argv[++i], value))
                return Usage();
            timeoutMs = value;
        } else if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage();
        } else if (address.empty()) {
            address = argv[i];
        } else if (output.empty()) {
            output = argv[i];
        } else {
            return Usage();
        }
    }
    const std::string extension = ".gif";
    if (address.empty() || output.size() <= extension.size() ||
        output.compare(output.size() - extension.size(), extension.size(), extension) != 0)
        return Usage();

    ThrowAwaySettings settings("qsnap");
    if (!settings.IsMade()) {
        std::fprintf(stderr, "qsnap: no folder for the settings\n");
        return kExitFailure;
    }
    PrepareBrowserEnvironment();
    QApplication application(argc, argv);
    try {
        CreateGlobalPrefs();
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "qsnap: %s\n", held->FormatReportText().c_str());
        return kExitFailure;
    }
    GetGlobalPrefs().saveAtEnd = false;
    if (timeoutMs)
        GetGlobalPrefs().pageTimeout = *timeoutMs;
    if (!InstallWebEngineBrowser()) {
        std::fprintf(stderr, "qsnap: the browser engine is switched off (QUORVALE_BROWSER=none)\n");
        DestroyGlobalPrefs();
        return kExitFailure;
    }
    if (verbose) {
        std::printf("platform %s\n", QApplication::platformName().toUtf8().constData());
        std::printf("sandbox %s\n", SandboxOff() ? "off" : "on");
    }

    int status = kExitNoPicture;
    {
        CThumbnail thumbnail;
        try {
            thumbnail.Create();
        } catch (CError* e) {
            DeleteError(e);
        }
        if (!thumbnail.IsCreated()) {
            std::fprintf(stderr, "qsnap: the engine made no renderer\n");
            status = kExitFailure;
        } else {
            thumbnail.SetSize(width, height);
            QElapsedTimer clock;
            clock.start();
            std::optional<Picture> picture = thumbnail.SnapUrl(SnapshotAddress(address));
            qint64 elapsed = clock.elapsed();
            if (!picture) {
                std::printf("no picture, %lld ms\n", static_cast<long long>(elapsed));
            } else if (!SaveThumbnail(output.substr(0, output.size() - extension.size()), *picture)) {
                std::fprintf(stderr, "qsnap: %s cannot be written\n", output.c_str());
                status = kExitFailure;
            } else {
                std::printf("%dx%d, %lld ms\n", picture->Width(), picture->Height(), static_cast<long long>(elapsed));
                status = kExitPicture;
            }
        }
    }
    // Every engine object goes before the application object.
    ShutdownBrowserEngine();
    DestroyGlobalPrefs();
    return status;
}
