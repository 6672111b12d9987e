// The fixture site of the end-to-end tests: the manifest (tests/crawl/fixture/site.manifest),
// the fake backend that plays it (browser object, link extractor and robots.txt reader) and the
// routes that let the loopback server serve it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HeadlessFetcher.h"
#include "ModelTestSupport.h"
#include "support/LoopbackServer.h"

namespace fixture_site {

struct FixtureLink {
    int32_t type = LinkNormal;
    std::string text; // as written
    int32_t line = 0;
    int32_t column = 0;
    bool nomap = false; // written with rel="nomap": its target is kept off the map
};

struct FixturePage {
    std::string host;
    std::string path; // with the query
    int status = 200;
    std::string reason = "OK";
    HeaderList headers;
    std::optional<std::string> body;
    enum class Behaviour { Normal, Delay, Hang, Reset } behaviour = Behaviour::Normal;
    int delayMs = 0;
    std::vector<FixtureLink> links;
    std::string base;
    std::string robots;
    std::string refresh;
    bool nomap = false;
    std::string sameAs;

    std::optional<std::string> Header(std::string_view name) const;
    // The body as served: the given one, or an HTML page holding the links.
    std::string Body() const;
};

struct FixtureRobots {
    std::vector<std::string> exclusions; // paths
    bool blocked = false;
    bool noFile = false;
};

class FixtureManifest {
public:
    // Reads the manifest; port stands for {P}. Fails the test on a line it cannot read.
    static FixtureManifest Load(int port);

    const FixturePage* Find(const std::string& host, const std::string& pathAndQuery) const;
    const FixturePage* FindUrl(const std::string& url) const;
    const FixtureRobots* Robots(const std::string& host) const;
    // A page to change between crawls (the server's routes are set again with ServeOn).
    FixturePage* Edit(const std::string& host, const std::string& pathAndQuery);
    const std::vector<FixturePage>& Pages() const { return m_pages; }
    int Port() const { return m_port; }
    // "http://host:P" + path.
    std::string Url(const std::string& host, const std::string& path) const;

    // Serves every page through the server.
    void ServeOn(LoopbackServer& server) const;

private:
    std::vector<FixturePage> m_pages;
    std::map<std::string, size_t> m_index; // host + " " + path
    std::map<std::string, FixtureRobots> m_robots;
    int m_port = 0;
};

// The fake browser object over the manifest: answers as the server would, follows redirects by
// hand, logs every request; local files as the model fixture's browser does.
class FixtureBrowser : public model_test::FakeBrowser {
public:
    explicit FixtureBrowser(const FixtureManifest& manifest) : m_manifest(manifest) {}

    CPageHeaders& DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits) override;
    CPageHeaders& DownloadHeaders(CPageHeaders& out, std::string_view address) override;

    // "GET url", "HEAD url", "ROBOTS url", "FILE url" in order, with the steady-clock ms of each GET's start
    // and end.
    std::vector<std::string> requests;
    std::vector<std::pair<int64_t, int64_t>> getTimes;

private:
    const FixtureManifest& m_manifest;
};

// Installs the extractor and robots.txt doubles that play the manifest; requests are logged into
// the browser's log.
void InstallFixtureScanners(const FixtureManifest& manifest, FixtureBrowser& browser);

} // namespace fixture_site
