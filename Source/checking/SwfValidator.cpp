// The Flash checker: convert, take the links, mirror.
#include "checking/SwfValidator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "checking/CheckerRegistry.h"
#include "checking/swf/Swf2HtmlConverterStdio.h"
#include "crawl/Page.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/FileHandle.h"
#include "foundation/TempFiles.h"

namespace {

// The converted page: a new file of the process's private temporary folder, never a file
// beside the movie (which may be the user's own, in a folder that may not be written).
class ConvertedPage {
public:
    ConvertedPage() = default;
    ConvertedPage(const ConvertedPage&) = delete;
    ConvertedPage& operator=(const ConvertedPage&) = delete;
    ~ConvertedPage()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    // Converts the movie at path; false (logged, no file left) when that fails.
    bool Convert(const std::string& path)
    {
        std::string name = GetProcessTempFolder() + "swfXXXXXX.htm";
        int fd = ::mkstemps(name.data(), 4);
        if (fd < 0) {
            LogPrintf(LOG_ERRORS, "CSwfValidator: no temporary page in %s (error %d)\n", name.c_str(), errno);
            return false;
        }
        m_path = name;
        CFileHandle output(::fdopen(fd, "wb"));
        if (!output) {
            ::close(fd);
            return false;
        }
        CFileHandle input;
        if (!input.fopen(path, "rb"))
            return false;
        Swf2HtmlConverterStdioHook converter;
        converter.SetExtraLinkSchemes(kSwfLinkSchemes);
        converter.SetExtraLinkExtensions(kSwfLinkExtensions);
        bool converted = converter.Convert(input.get(), output.get());
        if (!output.fclose() || !converted) {
            LogPrintf(LOG_ERRORS, "CSwfValidator: %s does not convert\n", path.c_str());
            return false;
        }
        return true;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

CSwfValidator::CSwfValidator(CValidator& creator) : CHtmlValidator(creator) {}

void CSwfValidator::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    ConvertedPage page;
    if (!page.Convert(path))
        return;
    // Everything of the movie stands at its place in the page.
    bool wasFrozen = ArePositionsFrozen();
    FreezePositions(true);
    int32_t line = std::max(GetCurrentLine(), 1);
    int32_t column = std::max(GetCurrentColumn(), 1);
    struct Restore {
        CSwfValidator& checker;
        bool frozen;
        ~Restore()
        {
            checker.SetPropertyPrefix({});
            checker.FreezePositions(frozen);
        }
    } restore{*this, wasFrozen};
    if (CPage* moviePage = GetPage()) {
        // The link pass would take the converted page's META content type for the movie's.
        CPageHeaders& headers = moviePage->GetHeaders();
        PooledString mimeType = headers.mimeType;
        PooledString charset = headers.charset;
        ParseHtmlFile(*moviePage, page.Path(), line, column);
        headers.mimeType = mimeType;
        headers.charset = charset;
    }
    SetParseState(ParseFlashMovie);
    SetPropertyPrefix("wsx-flash-");
    CHtmlValidator::ParseMimeType(page.Path(), "text/html");
}

void RegisterSwfValidator()
{
    RegisterChecker("swf", [](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<CSwfValidator>(creator);
    });
}
