// The MIME kind table: exact types first, then the prefixes of whole families.
#include "crawl/fetch/MimeKinds.h"

namespace {

struct KindRow {
    std::string_view mimeType;
    std::string_view kind;
};

constexpr KindRow kExactKinds[] = {
    {"text/html", "html"},
    {"application/xhtml+xml", "html"},
    {"text/xhtml", "html"},
    {"text/css", "css"},
    {"text/javascript", "jscript"},
    {"text/ecmascript", "jscript"},
    {"text/javascript1.0", "jscript"},
    {"text/javascript1.1", "jscript"},
    {"text/javascript1.2", "jscript"},
    {"text/javascript1.3", "jscript"},
    {"text/javascript1.4", "jscript"},
    {"text/javascript1.5", "jscript"},
    {"text/jscript", "jscript"},
    {"text/livescript", "jscript"},
    {"text/x-javascript", "jscript"},
    {"text/x-ecmascript", "jscript"},
    {"application/x-javascript", "jscript"},
    {"application/x-ecmascript", "jscript"},
    {"application/javascript", "jscript"},
    {"application/ecmascript", "jscript"},
    {"application/x-shockwave-flash", "swf"},
    {"application/pdf", "ifilter"},
    {"application/msword", "ifilter"},
    {"application/vnd.ms-excel", "ifilter"},
    {"application/vnd.ms-powerpoint", "ifilter"},
    {"text/plain", "ifilter"},
    {"text/*", "ifilter"},
};

// These prefixes are checked only after every exact row has failed. "image/png" gives "img", and
// "audio/ogg" gives "media".
constexpr KindRow kPrefixKinds[] = {
    {"image/", "img"},
    {"video/", "media"},
    {"audio/", "media"},
};

constexpr std::string_view kUnknown = "unknown";

} // namespace

std::string_view GetMimeKind(std::string_view mimeType)
{
    for (const KindRow& row : kExactKinds)
        if (mimeType == row.mimeType)
            return row.kind;
    // When the type is shorter than the prefix, substr returns the whole type. So "image" without
    // a slash does not match "image/".
    for (const KindRow& row : kPrefixKinds)
        if (mimeType.substr(0, row.mimeType.size()) == row.mimeType)
            return row.kind;
    return kUnknown;
}

bool IsCheckableMime(std::string_view mimeType)
{
    return GetMimeKind(mimeType) != kUnknown;
}

bool IsTextMime(std::string_view mimeType)
{
    // "text/" may occur anywhere in the type, so "mytext/plain" counts. The kind check adds types
    // such as "application/javascript" and "application/xhtml+xml", while "application/pdf" stays
    // false.
    if (mimeType.find("text/") != std::string_view::npos)
        return true;
    std::string_view kind = GetMimeKind(mimeType);
    return kind == "html" || kind == "css" || kind == "jscript";
}
