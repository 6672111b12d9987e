// The scripts the program injects into its pages: resource texts and main-frame scripts of a
// script world.
#pragma once

#include <QString>
#include <QWebEngineScript>

// The UTF-8 text of a Qt resource; "" (and a log line) when it is missing.
QString ResourceScriptText(const char* path);

// A script of the main frame only, injected at that point in that world.
QWebEngineScript MakeMainFrameScript(const char* name, const QString& source,
                                     QWebEngineScript::InjectionPoint injectionPoint, quint32 worldId);
