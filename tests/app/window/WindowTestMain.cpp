// The main of the window tests: an offscreen QApplication (never "minimal", which has no fonts),
// no web engine, the XML layer as main starts it.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/XmlLayer.h"

namespace {

// The offscreen platform says for every dialog that it cannot pass size hints on, for every
// balloon tip that it cannot shape or raise windows.
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(DropPlatformNoise);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    InitXmlLayer();
    int result = 1;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    TermXmlLayer();
    return result;
}
