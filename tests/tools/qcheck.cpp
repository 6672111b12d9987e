// qcheck: a developer command that makes a new check and saves it, headless, as the window's
// Check Entire Site and Save will.
//
//   qcheck [--mode 4|5|6] <address> <document>.qchk
//
// The application starts as the program does (settings, log, rule base, browser engine; the
// install tree is $QUORVALE_HOME, else the build tree's), with
// an empty command line and the automatic-run flag set, so every error goes to stderr. The
// document is locked as the automatic run locks it. Statuses: 0 checked and saved, 1 start-up
// failed, 2 usage, 4 the check failed, 5 the save failed, 7 another run holds the document.
#include <QApplication>

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/AutomaticRun.h"
#include "app/KelvorApp.h"
#include "app/MapDoc.h"
#include "foundation/Error.h"
#include "platform/DocumentLock.h"
#include "platform/XmlLayer.h"
#include "platform/browser/BrowserEngine.h"
#include "platform/browser/BrowserEnvironment.h"
#include "engines/browser/WebEngineBrowser.h"

namespace {

int Usage()
{
    std::fputs("usage: qcheck [--mode 4|5|6] <address> <document>.qchk\n", stderr);
    return kStatusNothingToRun;
}

// The check and the save, after a successful start-up.
int CheckAndSave(CKelvorApp& app, const std::string& address, const std::string& document, int mode)
{
    CDocumentLock lock;
    switch (lock.Take(document, true)) {
    case CDocumentLock::Result::Taken:
        break;
    case CDocumentLock::Result::Held:
        ReportRunStatus(kStatusLocked, 40907, document);
        return kStatusLocked;
    case CDocumentLock::Result::Failed:
        ReportRunStatus(kStatusLocked, 40908, document, std::strerror(lock.GetErrno()));
        return kStatusLocked;
    }
    CMapDoc& doc = *app.GetDocument();
    if (doc.Build(address.c_str(), mode) == 0 || doc.GetCrawlError() != 0 || !doc.HasCurrentMap()) {
        ReportRunStatus(kStatusUpdateFailed, 40904, document);
        return kStatusUpdateFailed;
    }
    if (!doc.OnSaveDocument(document)) {
        ReportRunStatus(kStatusSaveFailed, 40905, document);
        return kStatusSaveFailed;
    }
    return kStatusOk;
}

} // namespace

int main(int argc, char** argv)
{
    int mode = 4;
    std::string address;
    std::string document;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) {
            mode = std::atoi(argv[++i]);
            if (mode < 4 || mode > 6)
                return Usage();
        } else if (address.empty()) {
            address = argv[i];
        } else if (document.empty()) {
            document = argv[i];
        } else {
            return Usage();
        }
    }
    if (address.empty() || document.empty())
        return Usage();

    // The install tree is the build tree's unless the caller names another.
    ::setenv("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER, 0);
    InitXmlLayer();
    PrepareBrowserEnvironment();
    int status = kStatusStartFailed;
    {
        int qtArgc = 1;
        char* qtArgv[] = {argv[0], nullptr};
        QApplication application(qtArgc, qtArgv);
        SetAutomaticRun(true);
        CKelvorApp app(qtArgc, qtArgv, AppEngineServices{InstallWebEngineBrowser, ShutdownBrowserEngine, GetWebEngineVersion});
        if (app.InitInstance())
            status = CheckAndSave(app, address, document, mode);
        app.ExitInstance();
    }
    TermXmlLayer();
    return status;
}
