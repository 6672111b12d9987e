// Engine profiles: nothing of theirs is kept beyond the process (the engine's certificate store
// lives in its private home, PrepareBrowserEnvironment).
#include "engines/browser/EngineProfile.h"

#include <QWebEngineDownloadRequest>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/TempFiles.h"

std::unique_ptr<QWebEngineProfile> MakeEngineProfile(std::function<void()> onDownloadRefused)
{
    // A profile without a storage name is off the record: nothing under the user's home.
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // A download is refused, but the engine writes its start before it asks: into this
    // process's temporary folder, which goes at the end, never the user's download folder.
    try {
        profile->setDownloadPath(QString::fromStdString(GetProcessTempFolder() + "Downloads"));
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "MakeEngineProfile: no temporary folder for downloads\n");
    }
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested, profile.get(),
                     [onDownloadRefused](QWebEngineDownloadRequest* download) {
                         LogPrintf(LOG_TRACE, "Download of %s refused\n",
                                   download->url().toString().toUtf8().constData());
                         download->cancel();
                         if (onDownloadRefused)
                             onDownloadRefused();
                     });
    return profile;
}
