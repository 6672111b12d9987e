// The link extractor's entry point and the model hooks of the generated readers.
#include "crawl/scan/ParseFile.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/scan/CharsetPrescan.h"
#include "crawl/scan/HtmlCompiler.h"
#include "crawl/scan/RobotsTxt.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/FileHandle.h"
#include "foundation/PerfTimer.h"

namespace {

// A timer for a parse without a web (a page of a test or tool): timed, then dropped.
PerfTimer& ParseTimer(PerfTimer& spare)
{
    // When a web exists its own timer for tag-soup parsing is used; otherwise the caller's spare
    // is returned, so the reference stays valid only as long as the caller keeps that spare alive.
    CWeb* web = FindWeb();
    return web != nullptr ? web->GetTimer(TimerParseTagSoup) : spare;
}

void LogParseFailure(const CPage& page, const std::string& path, const char* what)
{
    // errno is read when the line is written, so it shows the last failing library call, such as
    // the fopen just before.
    LogPrintf(LOG_ERRORS, "CPage:Parse %s (%s) errno=%d failed: %s\n", path.c_str(), page.GetUrl().c_str(), errno,
              what);
}

} // namespace

void ParseHtmlFile(CPage& page, const std::string& path, int32_t line, int32_t column)
{
    // spare is declared before timer so that it is destroyed after the scope that times into it.
    PerfTimer spare;
    CWebTimerScope timer(ParseTimer(spare));
    LogPrintf(LOG_WINDOWS, "\nCPage::ParseFile %s (%s)\n", path.c_str(), page.GetUrl().c_str());
    CFileHandle file;
    if (!file.fopen(path, "rt")) {
        LogParseFailure(page, path, "couldn't open file");
        return;
    }
    // Only a page whose MIME type is empty or contains "html" is prescanned; the head holds at
    // most kCharsetPrescanBytes bytes, fewer for a short file since it is cut to what fread
    // returned, and the rewind hands the scanner the file from its first byte.
    std::string_view type = page.GetMimeType().view();
    if (type.empty() || type.find("html") != std::string_view::npos) {
        std::string head(kCharsetPrescanBytes, '\0');
        head.resize(std::fread(head.data(), 1, head.size(), file.get()));
        std::rewind(file.get());
        TakeDeclaredCharset(page, head);
    }
    ParseHtmlStream(page, file.get(), path, line, column);
}

void TakeDeclaredCharset(CPage& page, std::string_view head)
{
    CPageHeaders& headers = page.GetHeaders();
    std::string settled = SettleCharset(head, headers.charset.view());
    // When the settled charset equals the server's, nothing changes; without a byte-order mark
    // that is every case in which the server named a charset.
    if (settled == headers.charset.view())
        return;
    // Only a charset found by the meta prescan is logged; one taken from a byte-order mark is set
    // silently.
    if (ByteOrderMarkCharset(head).empty())
        LogPrintf(LOG_WINDOWS, "CPage::ParseFile charset %s from a meta element\n", settled.c_str());
    headers.charset = PooledString(settled);
}

// For example, a head that starts with a byte-order mark wins over a server charset "iso-8859-1",
// while with no mark and serverCharset "" the answer is whatever PrescanMetaCharset finds in head.
std::string SettleCharset(std::string_view head, std::string_view serverCharset)
{
    // A byte-order mark decides; else the server's charset; else a meta element near the start.
    if (std::string_view mark = ByteOrderMarkCharset(head); !mark.empty())
        return std::string(mark);
    if (!serverCharset.empty())
        return std::string(serverCharset);
    return PrescanMetaCharset(head);
}

bool ParseHtmlStream(CPage& page, FILE* input, const std::string& name, int32_t line, int32_t column)
{
    try {
        {
            // The inner block destroys the compiler before the position is logged and the title is
            // filled in.
            CHtmlCompiler compiler(input, page);
            if (line != 0 || column != 0)
                compiler.SetPosition(line, column);
            try {
                compiler.Parse();
            } catch (...) {
                // The links found before the failure stay; the pending anchor is one of them.
                compiler.AddUnusedLink();
                throw;
            }
            compiler.AddUnusedLink();
        }
        if (IsLogging(LOG_WINDOWS))
            LogPrintf(LOG_WINDOWS, "CPage:Parse filelen = %ld, feof = %d\n", std::ftell(input), std::feof(input) != 0);
        // A page that yielded no title takes its address as the title, also when the file had no
        // title element at all.
        if (page.GetTitle().empty())
            page.SetTitle(page.GetUrl().view());
        return true;
    } catch (CError* e) {
        // The error object is handed to CErrorHolder, and the parse is reported as failed.
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CPage::Parse caught unexpected error\n");
    } catch (const std::exception& e) {
        LogParseFailure(page, name, e.what());
    }
    return false;
}

void InstallScanHooks()
{
    // The hook always parses with position (0, 0), so links keep the positions the scanner
    // reports.
    SetParseFileHook([](CPage& page, const std::string& file) { ParseHtmlFile(page, file); });
    SetRobotsTxtHook([](CLink& robotsLink, CSite& site) {
        CRobotsTxt robots(robotsLink, site);
        robots.Process();
    });
}
