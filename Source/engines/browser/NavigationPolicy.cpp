// Which main-frame navigations of the visible view go ahead.
#include "engines/browser/NavigationPolicy.h"

#include <sys/stat.h>

namespace {

bool IsRegularFileOrFolder(const QString& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes; an empty path, a missing
    // path or a failing stat refuses.
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
}

} // namespace

bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // An invalid URL is refused even with an http scheme; the scheme is compared in lower case.
    return url.isValid() && (scheme == "http" || scheme == "https");
}

NavigationVerdict DecideMainFrameNavigation(const QUrl& url, bool quiet)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == "file") {
        // Another host's file address is never a local file.
        if (!url.host().isEmpty() && url.host() != "localhost")
            return NavigationVerdict::Refuse;
        return IsRegularFileOrFolder(url.toLocalFile()) ? NavigationVerdict::Load : NavigationVerdict::Refuse;
    }
    if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob")
        return NavigationVerdict::Load;
    // Every other scheme, a mailto link for one, is refused outright in quiet mode.
    return quiet ? NavigationVerdict::Refuse : NavigationVerdict::AskHost;
}
