// Local files as responses: existence, size and modification time from stat.
#include "crawl/fetch/LocalFileHeaders.h"

#include <sys/stat.h>

#include <algorithm>

#include "crawl/Page.h"
#include "crawl/fetch/MimeByExtension.h"
#include "foundation/DebugLog.h"
#include "platform/AsciiCase.h"
#include "platform/Url.h"

bool MayReadLocalFile(const CPage& page)
{
    // A page whose own link has no owner page may always read. Any other page may read only when a
    // start page address exists and begins with "file:" in any letter case; a null start address
    // refuses.
    if (page.GetOwnLink().GetOwnerPage() == nullptr)
        return true;
    const PooledString* start = GetStartPageUrl();
    return start != nullptr && StartsWithNoCase(start->view(), "file:");
}

CPageHeaders ReadLocalFileHeaders(std::string_view address)
{
    CPageHeaders record;
    std::optional<std::string> path = FileUrlToPath(address);
    struct stat info {};
    // stat runs again in the next test. A path FileUrlToPath cannot produce, or one whose stat
    // fails, ends as 404.
    if (path && ::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // A FIFO, a device or a socket: no checker or reader may wait on it.
        LogPrintf(LOG_ERRORS, "ReadLocalFileHeaders: %s is not a regular file\n", path->c_str());
        record.status = HttpServerError;
    } else if (path && ::stat(path->c_str(), &info) == 0) {
        record.status = HttpOk;
        // Only a regular file's st_size is used. A folder counts as 0, and a 5 GiB file is clamped
        // to 4294967295.
        uint64_t size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
        record.contentLength = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
        record.bytesRead = record.contentLength;
        // A time the conversion rejects leaves lastModified at 0.
        record.lastModified =
            UnixTimeToFileTime(info.st_mtim.tv_sec, static_cast<uint32_t>(info.st_mtim.tv_nsec)).value_or(0);
    } else {
        record.status = HttpNotFound;
    }
    // This is set on every branch, the 404 and 500 records included.
    record.mimeType = GetMimeTypeFromExtension(address);
    record.downloadTime = 0;
    // File names on this system differ by letter case.
    record.serverFlags &= ~kServerCaseInsensitive;
    return record;
}

CPageHeaders GetLocalFileHeaders(const CPage& page)
{
    // The refused record carries only its status; every other field keeps a fresh record's value.
    if (!MayReadLocalFile(page)) {
        CPageHeaders record;
        record.status = HttpBadAddress;
        return record;
    }
    return ReadLocalFileHeaders(page.GetOwnLink().GetAbsoluteUrl().view());
}
