// The main of the test programs that draw or print: text needs a QGuiApplication (the font
// database) and a QPrinter the application object. Without a display the headless start chooses
// the offscreen platform, which has fonts.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/browser/BrowserEnvironment.h"

int main(int argc, char** argv)
{
    PrepareBrowserEnvironment();
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
