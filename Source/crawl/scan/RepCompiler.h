// CRepCompiler: the actions of the robots.txt grammar. It drives the generated parser over the
// file and turns the Disallow lines of the records addressed to this robot (or to every robot)
// into exclusion patterns of the site.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "crawl/scan/RepScanner.h"

class CSite;

class CRepCompiler {
public:
    // robotsUrl is the file's address, for the log.
    CRepCompiler(FILE* input, CSite& site, std::string robotsUrl);
    CRepCompiler(const CRepCompiler&) = delete;
    CRepCompiler& operator=(const CRepCompiler&) = delete;

    // Runs the parser to the end of the input or the first syntax error. A scanner failure is
    // thrown from here, after the generated parser has returned.
    void Parse();

    void Error(const char* message);
    int NextToken();
    void SetApplies(bool applies) { m_applies = applies; }
    // An Allow line never lifts a Disallow line.
    void Allow() {}
    void Disallow();

    bool Applies() const { return m_applies; }

private:
    CRepScanner m_scanner;
    CSite& m_site;
    std::string m_robotsUrl;
    bool m_applies = false;
};

// The exclusion pattern of a Disallow path on a site whose root is root ("http://host:port"):
// the path in the address form the model keeps, then '*'.
std::string MakeDisallowPattern(std::string_view root, std::string_view path);
