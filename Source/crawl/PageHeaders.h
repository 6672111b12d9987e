// CPageHeaders: the response record of one fetch (status, sizes, times, final address, content
// type, cookies and the other headers). Every page embeds one; the fetcher fills a fresh one
// for every request. Texts are pooled, so copies share them.
//
// Cookie values are secrets of the user's session: they are masked as soon as they enter a
// record (also when an older document brings them) and never logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/HttpStatus.h"
#include "foundation/PersistentClassTable.h"
#include "foundation/StringPool.h"
#include "platform/FileTime.h"

// Server flag bits.
inline constexpr uint32_t kServerCaseInsensitive = 1; // the server compares addresses without case
inline constexpr uint32_t kServerIbm = 2;             // the Server header names "IBM_HTTP_Server"

inline constexpr FILETIME kNeverExpires = 0x7FFFFFFFFFFFFFFF;

// The cookie with its value replaced by "***": " SID=abc; Path=/" gives " SID=***; Path=/".
std::string MaskCookie(std::string_view cookie);

class CPageHeaders : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CPageHeaders").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CPageHeaders").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CPageHeaders").standalone;
    // The writer build whose version-1 records already carried cookies.
    static constexpr uint32_t kCookieBuild = 175;

    CPageHeaders() = default;
    CPageHeaders(const CPageHeaders&) = default;
    CPageHeaders& operator=(const CPageHeaders&) = default;

    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CPageHeaders>(); }

    bool IsStatusOk() const { return ::IsStatusOk(status); }

    // MIME type and charset from a Content-Type value: the type is the trimmed lower-case text
    // before the first ';' (or ','); the charset is the value of "charset=" after it, without
    // quotes, up to ';', ',' or white space. Without ';' or ',' the charset is left alone.
    void SetContentType(std::string_view text);
    // Appends one Set-Cookie value, masked.
    void AddCookie(std::string_view cookie);
    // Sets one other header; a later value replaces an earlier one. "Set-Cookie" is masked.
    void SetHeader(std::string_view name, std::string_view value);

    size_t GetMemoryUsage() const;

    void Read(CObjIStream& is) override;
    // Reads the fields as a record of the given version (pages of version 8 hold them inline).
    void ReadFields(CObjIStream& is, uint16_t version);
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    int32_t status = HttpNotVisited;
    uint32_t serverFlags = kServerCaseInsensitive;
    uint32_t contentLength = 0;
    uint32_t bytesRead = 0;
    uint32_t downloadTime = 0; // milliseconds
    FILETIME lastModified = 0;
    FILETIME expires = kNeverExpires;
    PooledString finalUrl;
    PooledString mimeType; // lower case, without parameters
    PooledString charset;  // lower case
    PooledString statusText;
    PooledString etag;
    std::vector<std::string> cookies; // masked, in arrival order
    int32_t redirectStatus = HttpNotVisited;
    // Names compare with case; files list them in ascending byte order.
    std::map<PooledString, PooledString> otherHeaders;
    // Not stored: the body was longer than "MaxBodySize" and only that much was read (bytesRead);
    // contentLength is then the length the answer announced, 0 when it announced none.
    bool bodyCut = false;
};
