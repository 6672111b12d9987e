// The fixture site: manifest reader, fake backend and loopback routes.
#include "FixtureSite.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "crawl/BrowserControl.h"
#include "crawl/ModelHooks.h"
#include "platform/AsciiCase.h"
#include "platform/HttpDate.h"
#include "platform/HttpResponse.h"
#include "platform/Url.h"

namespace fixture_site {

namespace {

// Number of Location hops DownloadPage follows before it gives up and reports HttpBadAddress
// instead of a page.
constexpr int kRedirectLimit = 20;
// When pages without a Last-Modified header were last modified.
constexpr FILETIME kFixtureModified = 128753390450000000;

// Uses the page's Last-Modified header when it parses as an HTTP date; a missing or unparsable
// header falls back to kFixtureModified, so every page has a stable modification time for
// conditional fetches.
FILETIME LastModifiedOf(const FixturePage& page)
{
    std::optional<std::string> header = page.Header("Last-Modified");
    std::optional<FILETIME> parsed = header ? ParseHttpDate(*header) : std::nullopt;
    return parsed.value_or(kFixtureModified);
}

// Each search resumes after the text just inserted, so a replacement that contains the searched
// text is not replaced again. For example, Replace("a$b$", "$", "7") gives "a7b7".
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "$+1" first, then "$".
std::string Instantiate(const std::string& text, int n)
{
    // The order matters because "$" is a prefix of "$+1": replacing "$" first would turn "$+1"
    // into "4+1". With n = 4, "/p$+1/$" becomes "/p5/4".
    return Replace(Replace(text, "$+1", std::to_string(n + 1)), "$", std::to_string(n));
}

// Only the two-character sequence backslash-n becomes a newline; any other backslash sequence is
// left as written.
std::string Unescape(const std::string& text)
{
    return Replace(text, "\\n", "\n");
}

// Only double quotes are escaped, which is enough to keep a value inside a double-quoted
// attribute; ampersands and angle brackets pass through unchanged.
std::string HtmlEscapeAttribute(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

// The pieces of an address: host and path with query.
bool SplitUrl(const std::string& url, std::string& host, std::string& path)
{
    std::optional<UrlParts> parts = CrackUrl(url, false);
    if (!parts)
        return false;
    host = parts->host;
    path = parts->path.empty() ? "/" : parts->path;
    return true;
}

} // namespace

// Header names are compared without regard to case. When a name appears more than once, the first
// value wins.
std::optional<std::string> FixturePage::Header(std::string_view name) const
{
    for (const auto& [header, value] : headers)
        if (EqualsNoCase(header, name))
            return value;
    return std::nullopt;
}

std::string FixturePage::Body() const
{
    if (body)
        return *body;
    // The head with the page's directives fills line 1; the links follow one per line.
    // Pages that stand for one another have the same body, title included.
    std::string html = "<html><head><title>" + (sameAs.empty() ? path : sameAs) + "</title>";
    if (!base.empty())
        html += "<base href=\"" + HtmlEscapeAttribute(base) + "\">";
    if (!robots.empty())
        html += "<meta name=\"robots\" content=\"" + HtmlEscapeAttribute(robots) + "\">";
    if (!refresh.empty())
        html += "<meta http-equiv=\"refresh\" content=\"0; url=" + HtmlEscapeAttribute(refresh) + "\">";
    html += "</head><body>\n";
    for (const FixtureLink& link : links) {
        std::string target = HtmlEscapeAttribute(link.text);
        switch (link.type) {
        case LinkFrame:
            html += "<frame src=\"" + target + "\">\n";
            break;
        case LinkEmbedded:
            html += "<img src=\"" + target + "\">\n";
            break;
        case LinkNoFollow:
            // An image map handled by the server: the anchor's target is never followed.
            html += "<a href=\"" + target + "\"><img src=\"/img/logo.png\" ismap></a>\n";
            break;
        // Plain links, and any type not listed above, become anchors; the nomap mark comes from
        // Load's pass over pages flagged nomap.
        default:
            html += "<a href=\"" + target + "\"" + (link.nomap ? " rel=\"nomap\"" : "") + ">link</a>\n";
        }
    }
    return html + "</body></html>\n";
}

// Reads the manifest line by line. An unindented "page" line opens a block of one or more pages;
// indented lines under it set properties on every page in that block. Pages are moved into m_pages
// when the block ends, and derived data (same-as bodies, nomap marks, link positions, the lookup
// index) is filled in only after the whole file is read.
FixtureManifest FixtureManifest::Load(int port)
{
    FixtureManifest manifest;
    manifest.m_port = port;
    std::string path = std::string(QV_SOURCE_DIR) + "/tests/crawl/fixture/site.manifest";
    std::ifstream in(path);
    // A missing manifest records a test failure but does not stop loading; the loop then reads
    // nothing and the manifest stays empty.
    EXPECT_TRUE(in) << path;
    std::string portText = std::to_string(port);
    std::vector<FixturePage> block; // the pages of the current page line
    FixtureRobots* robots = nullptr;
    int from = 0;
    int to = 0;
    auto flush = [&] {
        for (FixturePage& page : block)
            manifest.m_pages.push_back(std::move(page));
        block.clear();
    };
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        // "{P}" is replaced with the port before the line is split into words, so hosts, paths and
        // headers can all name the live port.
        line = Replace(line, "{P}", portText);
        std::istringstream words(line);
        std::string word;
        words >> word;
        // Only a leading space counts as indentation. Any unindented line closes the current page
        // block and robots section, even when it starts a new one.
        bool indented = line[0] == ' ';
        if (!indented) {
            flush();
            robots = nullptr;
        }
        if (word == "page") {
            std::string host, pagePath;
            words >> host >> pagePath;
            from = 1;
            to = 1;
            // The range is optional. "page h /p$ 1 3" makes /p1, /p2 and /p3, while a line without
            // two numbers makes one page with its path taken literally and n treated as 1.
            bool ranged = static_cast<bool>(words >> from >> to);
            if (!ranged)
                from = to = 1;
            for (int n = from; n <= to; ++n) {
                FixturePage page;
                page.host = host;
                page.path = ranged ? Instantiate(pagePath, n) : pagePath;
                block.push_back(std::move(page));
            }
        } else if (word == "robots" && !indented) {
            std::string host;
            words >> host;
            // operator[] creates an empty robots entry for the host if it has none, so later
            // indented lines add to that entry.
            robots = &manifest.m_robots[host];
        } else if (word == "copy") {
            std::string source, target;
            words >> source >> target;
            std::string header;
            std::getline(words, header);
            std::vector<FixturePage> copies;
            // Copies are gathered apart and appended afterwards because pushing into m_pages while
            // looping over it could reallocate it.
            for (const FixturePage& page : manifest.m_pages)
                if (page.host == source) {
                    FixturePage copy = page;
                    copy.host = target;
                    if (size_t colon = header.find(':'); colon != std::string::npos) {
                        std::string name(TrimHttpBlanks(header.substr(0, colon)));
                        std::erase_if(copy.headers, [&](const auto& h) { return EqualsNoCase(h.first, name); });
                        copy.headers.emplace_back(name, std::string(TrimHttpBlanks(header.substr(colon + 1))));
                    }
                    copies.push_back(std::move(copy));
                }
            for (FixturePage& copy : copies)
                manifest.m_pages.push_back(std::move(copy));
        } else if (robots != nullptr) {
            if (word == "exclude") {
                std::string excluded;
                words >> excluded;
                robots->exclusions.push_back(excluded);
            } else if (word == "blocked") {
                robots->blocked = true;
            } else if (word == "no-file") {
                robots->noFile = true;
            } else {
                ADD_FAILURE() << path << ":" << number << ": " << line;
            }
        } else if (!block.empty()) {
            // The property text starts one character after the keyword, so "  body <p>$</p>"
            // yields "<p>$</p>".
            size_t textStart = line.find(word) + word.size() + 1;
            std::string rest = textStart < line.size() ? line.substr(textStart) : std::string();
            for (size_t i = 0; i < block.size(); ++i) {
                FixturePage& page = block[i];
                // The page at index i in the block was made with n = from + i, so "$" in its
                // properties matches the number in its path.
                int n = from + static_cast<int>(i);
                std::string text = Instantiate(rest, n);
                if (word == "status") {
                    std::istringstream status(text);
                    status >> page.status;
                    std::getline(status, page.reason);
                    page.reason = std::string(TrimHttpBlanks(page.reason));
                    // A single "-" stands for an empty reason phrase, since an empty remainder
                    // would otherwise be hard to write in the manifest.
                    if (page.reason == "-")
                        page.reason.clear();
                } else if (word == "header") {
                    size_t colon = text.find(':');
                    page.headers.emplace_back(text.substr(0, colon),
                                              std::string(TrimHttpBlanks(text.substr(colon + 1))));
                } else if (word == "body") {
                    page.body = Unescape(text);
                } else if (word == "behaviour") {
                    if (text.starts_with("delay")) {
                        page.behaviour = FixturePage::Behaviour::Delay;
                        // Skips the six characters of "delay " to read milliseconds, so "delay
                        // 250" waits 250 ms.
                        page.delayMs = std::atoi(text.c_str() + 6);
                    } else {
                        // Every behaviour other than "hang" or "delay ..." becomes a connection
                        // reset.
                        page.behaviour = text == "hang" ? FixturePage::Behaviour::Hang : FixturePage::Behaviour::Reset;
                    }
                } else if (word == "link") {
                    FixtureLink link;
                    // The line reads as "link <type> <target>": atoi reads the leading number and
                    // the target is everything after the first space.
                    link.type = std::atoi(text.c_str());
                    link.text = text.substr(text.find(' ') + 1);
                    page.links.push_back(link);
                } else if (word == "links") {
                    std::istringstream range(text);
                    int type = 0, first = 0, last = 0;
                    std::string pattern;
                    // "links 0 1 3 /p#.html" adds three links of type 0 to /p1.html, /p2.html and
                    // /p3.html; "$" has already been replaced by Instantiate, so "#" is the
                    // per-link counter.
                    range >> type >> first >> last >> pattern;
                    for (int k = first; k <= last; ++k)
                        page.links.push_back({type, Replace(pattern, "#", std::to_string(k))});
                } else if (word == "base") {
                    page.base = text;
                } else if (word == "nomap") {
                    page.nomap = true;
                } else if (word == "robots") {
                    page.robots = text;
                } else if (word == "same-as") {
                    page.sameAs = text;
                } else if (word == "refresh") {
                    page.refresh = text;
                } else {
                    ADD_FAILURE() << path << ":" << number << ": " << line;
                }
            }
        } else {
            ADD_FAILURE() << path << ":" << number << ": " << line;
        }
    }
    // The last block is still pending at end of file, so it must be flushed before the passes that
    // look across all pages.
    flush();
    // Runs after every page is loaded, so a same-as line may name a page defined later in the
    // file. The links and body are copied from the page on the same host whose path matches.
    for (FixturePage& page : manifest.m_pages)
        if (!page.sameAs.empty())
            for (const FixturePage& other : manifest.m_pages)
                if (other.host == page.host && other.path == page.sameAs) {
                    page.links = other.links;
                    page.body = other.body;
                }
    // Links written as a nomap page's path carry rel="nomap".
    for (FixturePage& page : manifest.m_pages)
        for (FixtureLink& link : page.links)
            for (const FixturePage& other : manifest.m_pages)
                if (other.nomap && other.host == page.host && other.path == link.text)
                    link.nomap = true;
    // Positions: a generated body has the links one per line from line 2.
    for (FixturePage& page : manifest.m_pages) {
        int32_t lineOfLink = page.body ? 0 : 2;
        for (FixtureLink& link : page.links) {
            link.line = lineOfLink != 0 ? lineOfLink++ : 0;
            link.column = link.line != 0 ? 1 : 0;
        }
    }
    // Keys have the form "host path". If a host and path appear twice, the later page, for example
    // one from a copy line, replaces the earlier one in the index.
    for (size_t i = 0; i < manifest.m_pages.size(); ++i)
        manifest.m_index[manifest.m_pages[i].host + " " + manifest.m_pages[i].path] = i;
    return manifest;
}

const FixturePage* FixtureManifest::Find(const std::string& host, const std::string& pathAndQuery) const
{
    // Only the requested host is lowered; index keys use the host as the manifest wrote it, so
    // lookups succeed only for lowercase manifest hosts. Paths stay case sensitive.
    auto found = m_index.find(LowerAsciiCopy(host) + " " + pathAndQuery);
    return found != m_index.end() ? &m_pages[found->second] : nullptr;
}

const FixturePage* FixtureManifest::FindUrl(const std::string& url) const
{
    std::string host, path;
    if (!SplitUrl(url, host, path))
        return nullptr;
    const FixturePage* page = Find(host, path);
    // An IIS server finds its files without regard to case.
    if (page == nullptr && host.starts_with("iis."))
        for (const FixturePage& candidate : m_pages)
            if (candidate.host == host && EqualsNoCase(candidate.path, path))
                return &candidate;
    return page;
}

FixturePage* FixtureManifest::Edit(const std::string& host, const std::string& pathAndQuery)
{
    // Unlike Find, the host is not lowered here. The returned page is live data, so edits change
    // what FindUrl and the browser see, but not routes already handed to a server by ServeOn.
    auto found = m_index.find(host + " " + pathAndQuery);
    return found != m_index.end() ? &m_pages[found->second] : nullptr;
}

const FixtureRobots* FixtureManifest::Robots(const std::string& host) const
{
    auto found = m_robots.find(host);
    return found != m_robots.end() ? &found->second : nullptr;
}

std::string FixtureManifest::Url(const std::string& host, const std::string& path) const
{
    // The path is appended as given, so it must start with "/".
    return "http://" + host + ":" + std::to_string(m_port) + path;
}

// Registers one loopback route per manifest page, built from the same status, headers and
// generated body that FixtureBrowser reports.
void FixtureManifest::ServeOn(LoopbackServer& server) const
{
    for (const FixturePage& page : m_pages) {
        LoopbackResponse response;
        response.status = page.status;
        response.reason = page.reason;
        response.headers = page.headers;
        // A page that lists Content-Type with an empty value gets no default here, and the next
        // step then drops that empty header, so the response carries no Content-Type at all.
        if (!page.Header("Content-Type"))
            response.headers.emplace_back("Content-Type", "text/html");
        std::erase_if(response.headers, [](const auto& h) { return h.second.empty(); });
        response.body = page.Body();
        if (page.behaviour == FixturePage::Behaviour::Hang)
            response.action = LoopbackResponse::Action::Hang;
        else if (page.behaviour == FixturePage::Behaviour::Reset)
            response.action = LoopbackResponse::Action::Reset;
        else if (page.behaviour == FixturePage::Behaviour::Delay)
            response.delay = std::chrono::milliseconds(page.delayMs);
        server.SetRoute(page.host, page.path, std::move(response));
    }
}

// Serves a page from the manifest without any network traffic, logging each request. The redirect
// chain is followed through Location headers, and hangs and resets are mapped to failure statuses.
// A conditional fetch answers not-modified, and anything else writes the body to the page's file.
CPageHeaders& FixtureBrowser::DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits)
{
    std::string url = page.GetUrl().str();
    if (page.GetOwnLink().GetProtocol() == ProtocolFile) {
        requests.push_back("FILE " + url);
        // Local file addresses go to the base fake browser and are only logged here.
        return FakeBrowser::DownloadPage(out, page, bits);
    }
    int64_t start = GetTickMs();
    requests.push_back("GET " + url);
    downloads.emplace_back(url, bits);
    out = CPageHeaders();
    std::string current = url;
    const FixturePage* answer = m_manifest.FindUrl(current);
    for (int hop = 0; answer != nullptr && answer->Header("Location"); ++hop) {
        // After 20 redirects the answer is dropped and the status is set, so the not-found branch
        // below leaves HttpBadAddress in place.
        if (hop == kRedirectLimit) {
            answer = nullptr;
            out.status = HttpBadAddress;
            break;
        }
        // A Location that cannot be combined becomes an empty address; FindUrl cannot split it, so
        // the chain ends as not found.
        std::string next = CombineUrl(current, *answer->Header("Location"), UrlMode::Decode).value_or("");
        // Each hop overwrites the page's redirect address and status, so only the last hop remains
        // recorded.
        page.SetRedirectUrl(next);
        page.GetHeaders().redirectStatus = answer->status;
        current = next;
        requests.push_back("GET " + current);
        answer = m_manifest.FindUrl(current);
    }
    if (answer == nullptr) {
        // Sets not found only when the redirect limit has not already set a status.
        if (out.status == HttpNotVisited) {
            out.status = HttpNotFound;
            out.statusText = "Not Found";
        }
    } else if (answer->behaviour == FixturePage::Behaviour::Hang) {
        out.status = HttpTimedOut;
    } else if (answer->behaviour == FixturePage::Behaviour::Reset) {
        out.status = HttpCannotConnect;
    } else if ((bits & DownloadIfModified) != 0 && page.GetHeaders().status == HttpOk &&
               page.GetHeaders().lastModified == LastModifiedOf(*answer) && !page.HasFlag(kPageRefetch)) {
        // The not-modified answer: no body.
        out.status = HttpNotModified;
        out.lastModified = LastModifiedOf(*answer);
    } else {
        std::string body = answer->Body();
        out.lastModified = LastModifiedOf(*answer);
        out.status = answer->status;
        out.statusText = answer->reason;
        std::optional<std::string> type = answer->Header("Content-Type");
        out.SetContentType(type && !type->empty() ? *type : "text/html");
        out.contentLength = static_cast<uint32_t>(body.size());
        out.bytesRead = static_cast<uint32_t>(body.size());
        out.etag = answer->Header("ETag").value_or("");
        std::optional<std::string> server = answer->Header("Server");
        // A Server header containing "IIS" marks the server as case-insensitive, matching
        // FindUrl's case-free lookup for "iis." hosts.
        out.serverFlags = server && server->find("IIS") != std::string::npos ? kServerCaseInsensitive : 0;
        for (const auto& [name, value] : answer->headers)
            if (EqualsNoCase(name, "Set-Cookie"))
                out.AddCookie(value);
        out.finalUrl = current;
        std::string file = GetPageFileName(page);
        // The body is written where the crawler will look for the downloaded page, and the file is
        // listed so tests can inspect it.
        std::ofstream(file, std::ios::binary) << body;
        writtenFiles.push_back(file);
    }
    int64_t end = GetTickMs();
    getTimes.emplace_back(start, end);
    // Stored atomically so another thread can read the time of the most recent download.
    lastEndTick.store(end);
    return out;
}

// Answers a HEAD request from the manifest without following redirects; the body is generated only
// to report its length.
CPageHeaders& FixtureBrowser::DownloadHeaders(CPageHeaders& out, std::string_view address)
{
    requests.push_back("HEAD " + std::string(address));
    out = CPageHeaders();
    const FixturePage* answer = m_manifest.FindUrl(std::string(address));
    if (answer == nullptr) {
        out.status = HttpNotFound;
        return out;
    }
    out.status = answer->status;
    out.contentLength = static_cast<uint32_t>(answer->Body().size());
    out.etag = answer->Header("ETag").value_or("");
    std::optional<std::string> server = answer->Header("Server");
    out.serverFlags = server && server->find("IIS") != std::string::npos ? kServerCaseInsensitive : 0;
    return out;
}

// Installs global hooks that stand in for page parsing and robots.txt reading. Both capture
// manifest and browser by reference, so those objects must outlive any crawl that runs these
// hooks.
void InstallFixtureScanners(const FixtureManifest& manifest, FixtureBrowser& browser)
{
    SetParseFileHook([&manifest](CPage& page, const std::string&) {
        // After a redirect the base address is where the page was found.
        const FixturePage* fixture = manifest.FindUrl(page.GetBaseLink().GetAbsoluteUrl().str());
        if (fixture == nullptr)
            return;
        if (!fixture->base.empty())
            page.SetBaseLink(std::make_unique<CLink>(LinkBase, fixture->base, &page));
        // robots "none" on a site's first page blocks the whole site; on any other page it only
        // stops links from being followed.
        if (fixture->robots == "none" && page.GetSite() != nullptr && page.GetSite()->GetFirstPage() == &page)
            page.GetSite()->SetBlocked(true);
        if (fixture->robots == "none" || fixture->robots == "nofollow")
            page.SetFollowLinks(false);
        for (const FixtureLink& link : fixture->links) {
            // Links keep the positions computed in Load, which are zero for pages with a custom
            // body.
            auto made = std::make_unique<CLink>(link.type, link.text, &page);
            made->SetPosition(link.line, link.column);
            // The extractor marks links to pages the site keeps off its map (rel "nomap").
            if (const FixturePage* target = manifest.FindUrl(made->GetAbsoluteUrl().str()))
                if (target->nomap)
                    made->SetFlag(kLinkNoMap, true);
            page.AddLink(std::move(made));
        }
    });
    SetRobotsTxtHook([&manifest, &browser](CLink& robotsLink, CSite& site) {
        browser.requests.push_back("ROBOTS " + robotsLink.GetAbsoluteUrl().str());
        std::optional<UrlParts> parts = CrackUrl(robotsLink.GetAbsoluteUrl().view(), false);
        if (!parts)
            return;
        // Exclusions become prefix patterns under the site root: "/private" excludes root +
        // "/private*".
        const FixtureRobots* robots = manifest.Robots(parts->host);
        if (robots == nullptr)
            return;
        for (const std::string& excluded : robots->exclusions)
            site.AddExclusion(
                std::make_unique<CLink>(LinkPattern, robotsLink.GetRootUrl() + excluded + "*", nullptr));
        if (robots->blocked)
            site.SetBlocked(true);
    });
}

} // namespace fixture_site
