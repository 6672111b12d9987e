// The maps suite draws text on pictures, which needs a QGuiApplication (the font database): made
// once before the first test, after the headless start, unless the program has one already. The
// stock page pictures are made then too, as the program's start-up makes them. The application
// suite shares it: its documents are saved with dashboards, which draw their issue maps.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <memory>

#include "maps/PageTypeImages.h"
#include "platform/browser/BrowserEnvironment.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QGuiApplication::instance() == nullptr) {
            PrepareBrowserEnvironment();
            m_application = std::make_unique<QGuiApplication>(m_argc, m_argv);
        }
        InitPageTypeImages();
    }
    void TearDown() override
    {
        FreePageTypeImages();
        m_application.reset();
    }

private:
    char m_name[10] = "test_maps";
    char* m_argv[2] = {m_name, nullptr};
    int m_argc = 1;
    std::unique_ptr<QGuiApplication> m_application;
};

[[maybe_unused]] ::testing::Environment* const g_guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
