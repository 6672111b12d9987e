// The fixture of the thumbnail engine tests: a settings sandbox with the global settings, a run
// state of the test's own, the loopback server, and looks at pictures by their table colours.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "LoopbackServer.h"
#include "SettingsSandbox.h"
#include "engines/pictures/Picture.h"
#include "engines/thumbnail/Thumbnail.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"

namespace thumbnail_test {

// Colours of the fixed table: each is its own nearest colour.
constexpr uint32_t kBlue = 0xFF3366CCu;
constexpr uint32_t kRed = 0xFFCC3333u;
constexpr uint32_t kYellow = 0xFFFFCC00u;

inline std::string PageOf(const std::string& colour)
{
    return "<html><body style='margin:0;background:#" + colour + "'></body></html>";
}

inline int CountColour(const Picture& picture, uint32_t colour)
{
    int count = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            count += picture.PixelAt(x, y) == colour ? 1 : 0;
    return count;
}

inline bool AllOf(const std::optional<Picture>& picture, uint32_t colour)
{
    return picture && CountColour(*picture, colour) == picture->Width() * picture->Height();
}

// Windows that a person could see: every top-level widget shown without the never-on-screen mark.
inline int VisibleWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->isVisible() && !widget->testAttribute(Qt::WA_DontShowOnScreen) ? 1 : 0;
    return count;
}

// Every file below the folder (none when it does not exist).
inline std::vector<std::string> FilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (!it->is_directory())
            files.push_back(it->path().string());
    return files;
}

class ThumbnailEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scoped = std::make_unique<CScopedRunState>(m_runState);
        m_runState.Set(kRunIdle);
        CreateGlobalPrefs();
        GetGlobalPrefs().saveAtEnd = false;
    }
    void TearDown() override
    {
        DestroyGlobalPrefs();
        m_scoped.reset();
    }
    void Serve(const std::string& path, const std::string& html)
    {
        m_server.SetRoute(LoopbackServer::kDefaultHost, path, LoopbackResponse::Html(html));
    }
    std::string Url(const std::string& path) const { return m_server.Url("127.0.0.1", path); }

    SettingsSandbox m_sandbox;
    CRunState m_runState;
    std::unique_ptr<CScopedRunState> m_scoped;
    LoopbackServer m_server;
};

} // namespace thumbnail_test
