// The installed hooks of the site model.
#include "crawl/ModelHooks.h"

#include "foundation/Error.h"

namespace {

// The hooks live in file-local globals. Each setter replaces its whole slot by moving the argument
// in, and nothing here locks them, so they are installed before any caller reads them.
CheckingHooks g_checking;
ParseFileHook g_parseFile;
RobotsTxtHook g_robotsTxt;
ThumbnailHooks g_thumbnails;

} // namespace

void SetCheckingHooks(CheckingHooks hooks)
{
    g_checking = std::move(hooks);
}

const CheckingHooks& GetCheckingHooks()
{
    // Installers read this slot, copy it, fill their own fields and pass the copy back to
    // SetCheckingHooks, so hooks set earlier by other layers survive.
    return g_checking;
}

bool HasCheckerFor(std::string_view mimeType)
{
    // RequireHook throws a new CInternalError when the function is empty, so a missing installer
    // shows on the first call instead of returning false.
    return RequireHook(g_checking.hasChecker)(mimeType);
}

void PrepareMarkupAhead(const FetchedPageFacts& facts)
{
    // Optional hooks are called only when set; an empty function makes the call do nothing.
    if (g_checking.prepareMarkup)
        g_checking.prepareMarkup(facts);
}

void ForgetPreparedMarkup()
{
    if (g_checking.forgetPrepared)
        g_checking.forgetPrepared();
}

void SetCheckingThreads(int threads)
{
    if (g_checking.checkThreads)
        g_checking.checkThreads(threads);
}

void CheckPageWithCheckers(CPage& page)
{
    RequireHook(g_checking.checkPage)(page);
}

void AddPageIssue(std::string_view ruleId, CPage& page, int32_t line, int32_t column)
{
    RequireHook(g_checking.addPageIssue)(ruleId, page, line, column);
}

void SetParseFileHook(ParseFileHook hook)
{
    g_parseFile = std::move(hook);
}

void ParsePageFile(CPage& page, const std::string& file)
{
    RequireHook(g_parseFile)(page, file);
}

void SetRobotsTxtHook(RobotsTxtHook hook)
{
    g_robotsTxt = std::move(hook);
}

void ProcessRobotsTxt(CLink& robotsLink, CSite& site)
{
    RequireHook(g_robotsTxt)(robotsLink, site);
}

void SetThumbnailHooks(ThumbnailHooks hooks)
{
    g_thumbnails = std::move(hooks);
}

void SavePageThumbnail(CPage& page)
{
    RequireHook(g_thumbnails.saveThumbnail)(page);
}

bool PageThumbnailFileExists(const CPage& page)
{
    return RequireHook(g_thumbnails.thumbnailFileExists)(page);
}
