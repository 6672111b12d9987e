// The installed hooks of the site model.
#include "crawl/ModelHooks.h"

#include "foundation/Error.h"

namespace {

CheckingHooks g_checking;
ParseFileHook g_parseFile;
RobotsTxtHook g_robotsTxt;
ThumbnailHooks g_thumbnails;

template <class Function> const Function& Installed(const Function& hook)
{
    if (!hook)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return hook;
}

} // namespace

void SetCheckingHooks(CheckingHooks hooks)
{
    g_checking = std::move(hooks);
}

bool HasCheckerFor(std::string_view mimeType)
{
    return Installed(g_checking.hasChecker)(mimeType);
}

void CheckPageWithCheckers(CPage& page)
{
    Installed(g_checking.checkPage)(page);
}

void AddPageIssue(std::string_view ruleId, CPage& page, int32_t line, int32_t column)
{
    Installed(g_checking.addPageIssue)(ruleId, page, line, column);
}

void SetParseFileHook(ParseFileHook hook)
{
    g_parseFile = std::move(hook);
}

void ParsePageFile(CPage& page, const std::string& file)
{
    Installed(g_parseFile)(page, file);
}

void SetRobotsTxtHook(RobotsTxtHook hook)
{
    g_robotsTxt = std::move(hook);
}

void ProcessRobotsTxt(CLink& robotsLink, CSite& site)
{
    Installed(g_robotsTxt)(robotsLink, site);
}

void SetThumbnailHooks(ThumbnailHooks hooks)
{
    g_thumbnails = std::move(hooks);
}

void SavePageThumbnail(CPage& page)
{
    Installed(g_thumbnails.saveThumbnail)(page);
}

bool PageThumbnailFileExists(const CPage& page)
{
    return Installed(g_thumbnails.thumbnailFileExists)(page);
}
