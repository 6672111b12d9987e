// Engine profiles.
#include "engines/browser/EngineProfile.h"

#include <QWebEngineDownloadRequest>

#include "foundation/DebugLog.h"

std::unique_ptr<QWebEngineProfile> MakeEngineProfile(std::function<void()> onDownloadRefused)
{
    // A profile without a storage name is off the record: nothing under the user's home.
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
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
