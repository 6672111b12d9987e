// The hostile site: one loopback site whose pages misbehave together (redirect loops, heads and
// bodies that never end, slow heads, resets, garbled status lines, deep and garbled markup, huge
// addresses, header injection attempts, redirects to local files). Each address of the table
// comes with what a crawl may make of it; the whole-crawl test and `qcrawl --hostile` crawl it.
// A new misbehaviour is one more row of the table (HostileSite.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/LoopbackServer.h"

namespace hostile_site {

// The site's host name (served by the loopback server whatever the host resolves to).
inline constexpr char kHost[] = "hostile.qtest.localhost";
// The page time-out (ms) the expectations assume: a slow head sends a line a second, so only
// the time-out of the whole page ends it.
inline constexpr int kPageTimeoutMs = 2000;

struct HostileAddress {
    std::string path;       // on kHost, as the server sees it
    std::string behaviour;  // what the server does there
    LoopbackResponse response;
    // The statuses a crawl may give its page; empty when the address must never become a page.
    std::vector<int32_t> statuses;
    // The page must exist after the crawl (else it only may: a link that is not followed).
    bool mustExist = true;
};

class HostileSite {
public:
    // The table of addresses; canaryPath is a local file that some links and redirects lead to
    // (a crawl of a web site never opens it).
    explicit HostileSite(std::string canaryPath);

    // Serves every address (and robots.txt) on the server.
    void ServeOn(LoopbackServer& server) const;

    const std::vector<HostileAddress>& Addresses() const { return m_addresses; }
    const HostileAddress* Find(std::string_view path) const;
    // The path robots.txt excludes; a crawl never asks for it.
    static constexpr const char* kExcludedPath = "/private/secret.html";
    // The start page: it links to every address of the table, in table order.
    static constexpr const char* kStartPath = "/";

private:
    std::string m_canaryPath;
    std::vector<HostileAddress> m_addresses;
    std::string m_robots;
};

} // namespace hostile_site
