// CRobotsTxt: fetches a site's robots.txt and turns its rules for this robot into the site's
// exclusion patterns, or blocks the site when the server refuses the file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class CLink;
class CPage;
class CSite;

class CRobotsTxt {
public:
    // link is the robots.txt address (type 1); the fetch goes through a page of its own.
    CRobotsTxt(const CLink& link, CSite& site);
    ~CRobotsTxt();
    CRobotsTxt(const CRobotsTxt&) = delete;
    CRobotsTxt& operator=(const CRobotsTxt&) = delete;

    // Fetches the file: 401 and 403 block the site, 404 allows everything, any other answer
    // is parsed.
    void Process();
    // Parses the fetched file. Nothing is thrown: failures are logged, patterns added so far stay.
    void Parse();

    CPage& GetPage() { return *m_page; }

private:
    CSite& m_site;
    std::unique_ptr<CLink> m_link;
    std::unique_ptr<CPage> m_page;
};

// Parses a robots.txt file at path into site's exclusions; robotsUrl names it in the log.
void ParseRobotsTxtFile(CSite& site, const std::string& path, const std::string& robotsUrl);
// The same over an open stream (never closed here).
void ParseRobotsTxtStream(CSite& site, FILE* input, const std::string& robotsUrl);
