// The hostile site's table: each address, how the server misbehaves there and what a crawl may
// make of it.
#include "HostileSite.h"

#include <utility>

namespace hostile_site {

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

LoopbackResponse Html(std::string body)
{
    LoopbackResponse response = LoopbackResponse::Html(std::move(body));
    response.headers = {{"Content-Type", "text/html"}};
    return response;
}

// Sends raw, then repeat again and again (every `every`, or as fast as the client reads).
LoopbackResponse Raw(std::string raw, std::string repeat = {}, std::chrono::milliseconds every = 0ms)
{
    LoopbackResponse response;
    response.action = LoopbackResponse::Action::Raw;
    response.raw = std::move(raw);
    response.rawRepeat = std::move(repeat);
    response.rawRepeatEvery = every;
    return response;
}

std::string Page(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body>\n" + body + "\n</body></html>\n";
}

std::string Anchor(const std::string& href)
{
    return "<a href=\"" + href + "\">link</a>\n";
}

std::string Repeat(std::string_view piece, size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

HostileSite::HostileSite(std::string canaryPath) : m_canaryPath(std::move(canaryPath))
{
    // robots.txt itself carries NUL bytes, invalid UTF-8 and an overlong line around its one rule.
    m_robots = "User-agent: *\n# \xFF\xFE\0 junk\nDisallow: /private/\n"s + "X-" + std::string(64 * 1024, 'x') + "\n";

    auto add = [this](std::string path, std::string behaviour, LoopbackResponse response,
                      std::vector<int32_t> statuses, bool mustExist = true) {
        m_addresses.push_back({std::move(path), std::move(behaviour), std::move(response), std::move(statuses),
                               mustExist});
    };

    // Three addresses redirect in a circle.
    add("/loop/a", "302 to /loop/b", LoopbackResponse::Redirect(302, "/loop/b"), {503});
    add("/loop/b", "302 to /loop/c", LoopbackResponse::Redirect(302, "/loop/c"), {503});
    add("/loop/c", "302 to /loop/a", LoopbackResponse::Redirect(302, "/loop/a"), {503});

    // Header lines for ever (far beyond 20 MB if nobody stops reading): the header cap ends it.
    add("/flood-head", "header lines without end", Raw("HTTP/1.1 200 OK\r\n", "X-Flood: " + std::string(100, 'f') + "\r\n"),
        {503});

    // A body of links that never ends: the page time-out cuts it, keeping what was read.
    // A link a millisecond: the page's time limit ends it, long before "MaxBodySize" would (an
    // unpaced body can reach that budget first on a fast machine, and ends as a page cut at its size).
    add("/endless-body", "a body of links without end",
        Raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\n", Anchor("/endless/more.html"), 1ms),
        {504});

    // One header line a second: each byte comes in time, the whole head never does.
    add("/slow-head", "a header line a second", Raw("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 1000ms), {900});

    LoopbackResponse reset;
    reset.action = LoopbackResponse::Action::Reset;
    add("/reset", "reset at once", reset, {904});

    add("/bad-status", "status line \"HTTP/1.1 abc\"",
        Raw("HTTP/1.1 abc\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nok"), {503});

    // 100,000 nested elements, a link at the bottom and one after them all.
    add("/deep.html", "100,000 nested elements",
        Html(Page("deep", Repeat("<div><span>", 50000) + Anchor("/deep/inner.html") + Repeat("</span></div>", 50000) +
                              Anchor("/deep/after.html"))),
        {200});
    add("/deep/inner.html", "linked from the bottom of the nesting", Html(Page("inner", "calm")), {200});
    add("/deep/after.html", "linked after the nesting", Html(Page("after", "calm")), {200});

    // NUL bytes and invalid UTF-8 in the title, the text and addresses.
    std::string garbled = "<html><head><title>g\0ar\xFF" "bled \xC3\x28 t\xED\xA0\x80itle</title></head>"s +
                          "<body>\ntext \0 with \xF8\x88\x80\x80\x80 bytes\n"s +
                          "<a href=\"/garbled/n\0ul.html\">nul</a>\n"s + "<a href=\"/garbled/\xFF\xFE.html\">bad</a>\n" +
                          "<a href=\"/garbled/half\xC3.html\">half</a>\n" + "</body></html>\n";
    add("/garbled.html", "NUL bytes and invalid UTF-8", Html(garbled), {200});

    // A 5 MB address in an href.
    add("/huge-href.html", "a 5 MB address in an href",
        Html(Page("huge", Anchor("/huge/" + std::string(5 * 1024 * 1024, 'h') + ".html") + Anchor("/calm.html"))),
        {200});

    // Redirects to local files are never followed.
    add("/to-passwd", "302 to file:///etc/passwd", LoopbackResponse::Redirect(302, "file:///etc/passwd"), {903});
    add("/to-canary", "302 to a local file", LoopbackResponse::Redirect(302, "file://" + m_canaryPath), {903});

    // CR LF inside links, raw and percent-encoded: never a header line of its own.
    add("/inject.html", "CR LF inside links",
        Html(Page("inject", Anchor("/injected\r\nX-Injected: raw\r\n.html") +
                                Anchor("/encoded%0D%0AX-Injected:%20encoded%0D%0A.html"))),
        {200});

    LoopbackResponse hugeLocation = LoopbackResponse::Redirect(302, "/far/" + std::string(100 * 1024, 'l'));
    // A header line beyond what the HTTP library takes: the head is refused like a flood.
    add("/huge-location", "302 with a 100 KB Location", hugeLocation, {503});

    // After all that, ordinary pages: the crawl goes on.
    add("/calm.html", "an ordinary page", Html(Page("calm", Anchor("/calm/next.html"))), {200});
    add("/calm/next.html", "an ordinary page one level down", Html(Page("next", "the end")), {200});

    // The start page links to every address above, and to the canary and robots.txt's excluded path.
    std::string links;
    for (const HostileAddress& address : m_addresses)
        links += Anchor(address.path);
    links += Anchor("file://" + m_canaryPath) + Anchor(kExcludedPath);
    m_addresses.insert(m_addresses.begin(),
                       {kStartPath, "the start page: a link to every address", Html(Page("hostile", links)), {200}, true});
}

const HostileAddress* HostileSite::Find(std::string_view path) const
{
    for (const HostileAddress& address : m_addresses)
        if (address.path == path)
            return &address;
    return nullptr;
}

void HostileSite::ServeOn(LoopbackServer& server) const
{
    for (const HostileAddress& address : m_addresses)
        server.SetRoute(kHost, address.path, address.response);
    LoopbackResponse robots = LoopbackResponse::Html(m_robots);
    robots.headers = {{"Content-Type", "text/plain"}};
    server.SetRoute(kHost, "/robots.txt", robots);
    server.SetRoute(kHost, kExcludedPath, Html(Page("secret", "never asked for")));
}

} // namespace hostile_site
