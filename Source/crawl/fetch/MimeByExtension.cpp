// MIME types by extension. The compiled-in table holds the answers the checkers select on, so
// that a system's mime.types (which names swf, xml and php otherwise) cannot keep a checker
// from running.
#include "crawl/fetch/MimeByExtension.h"

#include <sstream>

#include "platform/AsciiCase.h"
#include "platform/FileContents.h"

namespace {

// The lookup key is lower-cased before comparison, so a row with an upper-case extension would
// never match.
struct ExtensionRow {
    std::string_view extension; // lower case, without the dot
    std::string_view mimeType;
};

// This table is searched in order before the system file, so any extension listed here overrides
// mime.types. A second row with the same extension would never be reached.
constexpr ExtensionRow kExtensions[] = {
    {"htm", "text/html"},
    {"html", "text/html"},
    {"shtml", "text/html"},
    {"stm", "text/html"},
    {"xhtml", "application/xhtml+xml"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"swf", "application/x-shockwave-flash"},
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"dot", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"txt", "text/plain"},
    {"xml", "text/xml"},
    {"xsl", "text/xml"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"mid", "audio/mid"},
    {"midi", "audio/mid"},
    {"wma", "audio/x-ms-wma"},
    {"avi", "video/avi"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"wmv", "video/x-ms-wmv"},
    {"mov", "video/quicktime"},
    {"mp4", "video/mp4"},
    // Server pages answer with HTML.
    {"php", "text/html"},
    {"php3", "text/html"},
    {"php4", "text/html"},
    {"php5", "text/html"},
    {"phtml", "text/html"},
    {"asp", "text/html"},
    {"aspx", "text/html"},
    {"jsp", "text/html"},
    {"cfm", "text/html"},
    {"cgi", "text/html"},
    {"pl", "text/html"},
};

// Read once, on first use; the initialisation of a local static is thread-safe.
const std::map<std::string, std::string>& SystemMimeTypes()
{
    // A nonzero result from ReadFileContents leaves the map empty for the rest of the process; the
    // file is not read again.
    static const std::map<std::string, std::string> s_types = [] {
        std::string bytes;
        if (ReadFileContents("/etc/mime.types", bytes) != 0)
            return std::map<std::string, std::string>();
        std::istringstream in(bytes);
        return ReadMimeTypesFile(in);
    }();
    return s_types;
}

} // namespace

std::map<std::string, std::string> ReadMimeTypesFile(std::istream& in)
{
    std::map<std::string, std::string> types;
    std::string line;
    // After the text from '#' onward is cut, the first word is the type and each later word is an
    // extension. A line with only a type adds nothing. emplace keeps an existing key, so with
    // "text/a foo" followed by "text/b foo", "foo" maps to text/a.
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string type;
        if (!(words >> type))
            continue;
        std::string extension;
        while (words >> extension)
            types.emplace(LowerAsciiCopy(extension), type);
    }
    return types;
}

std::string GetMimeTypeFromExtension(std::string_view address)
{
    // The search runs over the whole address, folders included. For "/a.b/page" the key is
    // "b/page", which matches no row and ends as text/html.
    size_t dot = address.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    // Lower-casing makes "PAGE.HTM" give the key "htm", which maps to text/html.
    std::string key = LowerAsciiCopy(address.substr(dot + 1));
    for (const ExtensionRow& row : kExtensions)
        if (key == row.extension)
            return std::string(row.mimeType);
    // The system table is consulted only when no compiled row matched.
    const auto& system = SystemMimeTypes();
    if (auto found = system.find(key); found != system.end())
        return found->second;
    return "text/html";
}
