// The response record: content-type parsing, masked cookies and the 'PHdr' record.
#include "crawl/PageHeaders.h"

#include "platform/AsciiCase.h"
#include "crawl/Issue.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "platform/AsciiCase.h"

namespace {

// Matches the name without case, while the otherHeaders keys themselves compare with case.
bool IsSetCookieName(std::string_view name)
{
    return EqualsNoCase(name, "Set-Cookie");
}

// Flag bytes other than 0 and 1 count as set.
bool ReadFlag(CObjIStream& is)
{
    return is.ReadByte() != 0;
}

} // namespace

std::string MaskCookie(std::string_view cookie)
{
    // Only the text before the first ';' is masked and the rest is kept. A cookie with no '='
    // keeps just its leading white space: " abc; Path=/" has end 4 and lead 1, giving " ***;
    // Path=/".
    size_t end = std::min(cookie.find(';'), cookie.size());
    size_t lead = 0;
    while (lead < end && IsAsciiWhiteSpace(cookie[lead]))
        ++lead;
    size_t equals = cookie.substr(0, end).find('=');
    // A cookie without '=' is all value.
    size_t valueStart = equals == std::string_view::npos ? lead : equals + 1;
    std::string masked(cookie.substr(0, valueStart));
    masked += "***";
    masked += cookie.substr(end);
    return masked;
}

void CPageHeaders::SetContentType(std::string_view text)
{
    // Text/HTML; Charset="UTF-8" is lowered and split at the ';' at index 9 into the mime type
    // text/html, then utf-8 is read with its quotes dropped; inside quotes a ';', ',' or space
    // does not end the value.
    std::string lower = LowerAsciiCopy(text);
    size_t separator = lower.find(';');
    if (separator == std::string::npos)
        separator = lower.find(',');
    if (separator == std::string::npos) {
        mimeType = TrimAsciiWhiteSpace(lower);
        return;
    }
    mimeType = TrimAsciiWhiteSpace(std::string_view(lower).substr(0, separator));
    size_t found = lower.find("charset=", separator + 1);
    // A parameter list without charset= also leaves the charset as it was.
    if (found == std::string::npos)
        return;
    std::string_view value = std::string_view(lower).substr(found + 8);
    std::string result;
    bool quoted = false;
    for (char c : value) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ';' || c == ',' || IsAsciiWhiteSpace(c)))
            break;
        result += c;
    }
    charset = TrimAsciiWhiteSpace(result);
}

void CPageHeaders::AddCookie(std::string_view cookie)
{
    cookies.push_back(MaskCookie(cookie));
}

void CPageHeaders::SetHeader(std::string_view name, std::string_view value)
{
    PooledString key(name);
    PooledString stored(IsSetCookieName(name) ? std::string_view(MaskCookie(value)) : value);
    otherHeaders.insert_or_assign(std::move(key), std::move(stored));
}

size_t CPageHeaders::GetMemoryUsage() const
{
    size_t usage = sizeof(*this);
    for (const std::string& cookie : cookies)
        usage += cookie.capacity();
    return usage + finalUrl.size() + mimeType.size() + charset.size() + statusText.size() + etag.size();
}

void CPageHeaders::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CPageHeaders::Write '%s'\n", finalUrl.c_str());
    // Field order must match ReadFields exactly, and status and redirectStatus travel as 16 bits.
    // Every record is written in the newest layout, while ReadFields reads the later fields only
    // from versions that have them.
    os.WriteInt16(static_cast<int16_t>(status));
    os.WriteUInt32(contentLength);
    os.WriteFileTime(lastModified);
    os.WriteFileTime(expires);
    os.WritePooledString(finalUrl);
    os.WritePooledString(mimeType);
    os.WritePooledString(charset);
    os.WritePooledString(statusText);
    os.WritePooledString(etag);
    os.WriteByte((serverFlags & kServerCaseInsensitive) != 0 ? 1 : 0);
    // A placeholder byte that ReadFields reads and discards.
    os.WriteByte(0);
    os.WriteUInt32(downloadTime);
    os.WriteUInt32(static_cast<uint32_t>(cookies.size()));
    for (const std::string& cookie : cookies)
        os.WriteString(cookie);
    os.WriteByte((serverFlags & kServerIbm) != 0 ? 1 : 0);
    os.WriteInt16(static_cast<int16_t>(redirectStatus));
    os.WritePooledStringMap(otherHeaders);
    os.WriteUInt32(bytesRead);
}

void CPageHeaders::Read(CObjIStream& is)
{
    // Reads with the version the stream stored for this class.
    ReadFields(is, is.StoredVersion(this));
}

void CPageHeaders::ReadFields(CObjIStream& is, uint16_t version)
{
    LogPrintf(LOG_TRACE, "CPageHeaders::Read\n");
    status = is.ReadInt16();
    contentLength = is.ReadUInt32();
    lastModified = is.ReadFileTime();
    expires = is.ReadFileTime();
    finalUrl = is.ReadPooledString();
    mimeType = is.ReadPooledString();
    charset = is.ReadPooledString();
    statusText = is.ReadPooledString();
    etag = is.ReadPooledString();
    // Resets serverFlags to the case flag alone; the IBM bit is added back only from version 3
    // records.
    serverFlags = ReadFlag(is) ? kServerCaseInsensitive : 0;
    is.ReadByte();
    downloadTime = is.ReadUInt32();
    cookies.clear();
    // Cookies came with version 2, or in version 1 from build kCookieBuild; they pass through
    // AddCookie, so each stored cookie comes back masked whatever was written.
    if (version >= 2 || is.GetBuildNumber() == kCookieBuild) {
        std::vector<std::string> stored = ReadStringVector(is);
        for (const std::string& cookie : stored)
            AddCookie(cookie);
    }
    if (version >= 3 && ReadFlag(is))
        serverFlags |= kServerIbm;
    // Defaults for records before version 4, which carry neither the redirect status nor other
    // headers.
    redirectStatus = HttpNotVisited;
    otherHeaders.clear();
    if (version >= 4) {
        redirectStatus = is.ReadInt16();
        is.ReadPooledStringMap(otherHeaders);
        for (auto& [name, value] : otherHeaders)
            if (IsSetCookieName(name.view()))
                value = MaskCookie(value.view());
    }
    // Records before version 5 report 0 bytes read.
    bytesRead = version >= 5 ? is.ReadUInt32() : 0;
}
