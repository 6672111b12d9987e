// The header queries of a response, in the order the record has always been filled, on the
// head the HTTP layer kept whole (no fixed buffers: large cookie and policy headers stay).
#include "crawl/fetch/ResponseHeaders.h"

#include <algorithm>
#include <string>

#include "crawl/fetch/MimeByExtension.h"
#include "foundation/DebugLog.h"
#include "foundation/MiscUtil.h"
#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

constexpr uint32_t kLatin1CodePage = 28591;

// Names the record keeps in fields of its own (compared with case, as they were always).
constexpr std::string_view kOwnFieldNames[] = {"Cookie",        "ETag",    "Content-Type", "Content-Length",
                                               "Last-Modified", "Expires", "Location"};

std::string AsUtf8(std::string_view text)
{
    return IsValidUtf8(text) ? std::string(text) : CodePageToUtf8(kLatin1CodePage, text);
}

bool IsOwnFieldName(std::string_view name)
{
    return std::find(std::begin(kOwnFieldNames), std::end(kOwnFieldNames), name) != std::end(kOwnFieldNames);
}

// Every "Cookie:" of the block, without case, so that each Set-Cookie line counts; the text up
// to the next CR, leading blank kept.
void AddCookies(CPageHeaders& record, std::string_view raw)
{
    constexpr std::string_view kCookie = "Cookie:";
    size_t from = 0;
    while (from < raw.size()) {
        std::optional<size_t> found = FindNoCase(raw.substr(from), kCookie);
        if (!found)
            break;
        size_t start = from + *found + kCookie.size();
        size_t end = std::min(raw.find('\r', start), raw.size());
        record.AddCookie(AsUtf8(raw.substr(start, end - start)));
        from = end;
    }
}

// Every header line after the status line, except folded continuations and lines without
// a name; a later line replaces an earlier one of the same name.
void AddOtherHeaders(CPageHeaders& record, std::string_view raw)
{
    size_t lineEnd = raw.find("\r\n");
    size_t start = lineEnd == std::string_view::npos ? raw.size() : lineEnd + 2;
    while (start < raw.size()) {
        lineEnd = raw.find("\r\n", start);
        if (lineEnd == std::string_view::npos)
            lineEnd = raw.size();
        std::string_view line = raw.substr(start, lineEnd - start);
        start = lineEnd + 2;
        if (line.empty() || line.front() == ' ' || line.front() == '\t')
            continue;
        size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos || IsOwnFieldName(name))
            continue;
        std::string_view value = line.substr(colon + 1);
        value = value.substr(0, std::min(value.find('\r'), value.size()));
        record.SetHeader(AsUtf8(name), AsUtf8(value));
    }
}

} // namespace

uint32_t ServerFlagsOf(const std::string* server)
{
    uint32_t flags = 0;
    // Only IIS compares addresses without case; treating other servers so would merge pages.
    if (server != nullptr && FindNoCase(*server, "Microsoft-IIS"))
        flags |= kServerCaseInsensitive;
    if (server != nullptr && server->find("IBM_HTTP_Server") != std::string::npos)
        flags |= kServerIbm;
    return flags;
}

CPageHeaders GetHeaders(std::string_view address, const ResponseHead& head)
{
    std::string url(address);
    LogPrintf(LOG_DETAIL, "CBrowserControl::GetHeaders IN %s\n", url.c_str());
    CPageHeaders record;
    record.status = head.status != 0 ? head.status : HttpServerError;
    if (std::optional<FILETIME> time = head.Date("Last-Modified"))
        record.lastModified = *time;
    if (std::optional<FILETIME> time = head.Date("Expires"))
        record.expires = *time;
    if (std::optional<uint64_t> length = head.ContentLength())
        record.contentLength = static_cast<uint32_t>(std::min<uint64_t>(*length, UINT32_MAX));
    if (!head.Find("Content-Length"))
        LogPrintf(LOG_DETAIL, "CBrowserControl::GetHeaders no Content-Length header\n");
    std::optional<std::string> location = head.Value("Location");
    record.finalUrl = location ? AsUtf8(*location) : url;
    std::optional<std::string> server = head.Value("Server");
    record.serverFlags = ServerFlagsOf(server ? &*server : nullptr);
    AddCookies(record, head.raw);
    AddOtherHeaders(record, head.raw);
    if (std::optional<std::string> etag = head.Value("ETag"))
        record.etag = AsUtf8(*etag);
    if (std::optional<std::string> type = head.Value("Content-Type"))
        record.SetContentType(AsUtf8(*type));
    if (record.mimeType.empty())
        record.mimeType = GetMimeTypeFromExtension(url);
    record.statusText = Utf8Truncate(AsUtf8(head.reason), kMaxStatusText);
    LogPrintf(LOG_DETAIL, "CBrowserControl::GetHeaders OUT %s %d\n", url.c_str(), record.status);
    return record;
}
