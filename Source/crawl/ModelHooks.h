// The services the site model calls in layers above it: the checking engine, the link
// extractor, the robots.txt reader and the thumbnail files. Each layer installs its hook at
// start-up, before the first check; tests install doubles. Production code has no canned
// answer: calling a hook nobody installed is an internal error (0xE000A).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/Error.h"

class CLink;
class CPage;
class CSite;

// The installed hook; CInternalError (0xE000A) when nobody installed it.
template <class Function> const Function& RequireHook(const Function& hook)
{
    if (!hook)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return hook;
}

// What a worker knows of a fetched page before its check: its file and the types and charset
// its check will read.
struct FetchedPageFacts {
    std::string file;
    std::string contentType; // the answer's MIME type
    std::string mimeType;    // the page's type: the expected one when set, else the answer's
    std::string charset;     // as the link extractor will settle it
    // True once the work for the page should end (the check stops or the page's fetch is dropped).
    std::function<bool()> stopped;
};

struct CheckingHooks {
    // Whether a checker handles the MIME type.
    std::function<bool(std::string_view mimeType)> hasChecker;
    // Runs the root checker over a fetched page.
    std::function<void(CPage& page)> checkPage;
    // Raises the issue of a rule id on a page at a position.
    std::function<void(std::string_view ruleId, CPage& page, int32_t line, int32_t column)> addPageIssue;
    // Optional. On a worker thread, ahead of a page's check: prepares what the check is expected
    // to ask the markup parser; the check takes it only when it asks exactly that.
    std::function<void(const FetchedPageFacts& facts)> prepareMarkup;
    // Optional. Drops whatever was prepared and not taken.
    std::function<void()> forgetPrepared;
    // Optional. A crawl loop begins with that many checking threads (1: everything on the loop's
    // thread), or ends (0); both on the loop's thread.
    std::function<void(int threads)> checkThreads;
};
void SetCheckingHooks(CheckingHooks hooks);
// The installed hooks: each installer copies them and fills only its own fields.
const CheckingHooks& GetCheckingHooks();
bool HasCheckerFor(std::string_view mimeType);
void CheckPageWithCheckers(CPage& page);
void AddPageIssue(std::string_view ruleId, CPage& page, int32_t line, int32_t column);
// The optional hooks; nothing when they are not installed.
void PrepareMarkupAhead(const FetchedPageFacts& facts);
void ForgetPreparedMarkup();
void SetCheckingThreads(int threads);

// Extracts the links of a page's downloaded file into the page.
using ParseFileHook = std::function<void(CPage& page, const std::string& file)>;
void SetParseFileHook(ParseFileHook hook);
void ParsePageFile(CPage& page, const std::string& file);

// Reads the robots.txt at link for site: adds its exclusions or blocks the site.
using RobotsTxtHook = std::function<void(CLink& robotsLink, CSite& site)>;
void SetRobotsTxtHook(RobotsTxtHook hook);
void ProcessRobotsTxt(CLink& robotsLink, CSite& site);

struct ThumbnailHooks {
    // Saves the page's picture into the check's working thumbnails folder.
    std::function<void(CPage& page)> saveThumbnail;
    // Whether the page's thumbnail file exists in the current map's folder.
    std::function<bool(const CPage& page)> thumbnailFileExists;
};
void SetThumbnailHooks(ThumbnailHooks hooks);
void SavePageThumbnail(CPage& page);
bool PageThumbnailFileExists(const CPage& page);
