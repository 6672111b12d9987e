// The print tests' main: a QPrinter needs the application object. Without a display the
// headless start chooses the offscreen platform.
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
