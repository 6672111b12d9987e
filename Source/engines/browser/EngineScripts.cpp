// The scripts the program injects into its pages.
#include "engines/browser/EngineScripts.h"

#include <QFile>

#include "foundation/DebugLog.h"

QString ResourceScriptText(const char* path)
{
    // The path is a Qt resource name; the file is read whole and its bytes decoded as UTF-8.
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        LogPrintf(LOG_ERRORS, "ResourceScriptText: resource %s is missing\n", path);
        // An empty text still gives a script: callers inject it as it is, so a missing resource
        // shows only in this log line.
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript MakeMainFrameScript(const char* name, const QString& source,
                                     QWebEngineScript::InjectionPoint injectionPoint, quint32 worldId)
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setSourceCode(source);
    script.setInjectionPoint(injectionPoint);
    script.setWorldId(worldId);
    // Frames inside the page never get the script; only the top document runs it.
    script.setRunsOnSubFrames(false);
    return script;
}
