// Which backend the whole-crawl tests and the crawl benchmark use: the real fetcher, link
// extractor and robots.txt reader over the loopback server, unless QV_CRAWL_BACKEND=fake asks
// for the doubles that play the fixture manifest.
#pragma once

#include <cstdlib>
#include <string_view>

inline bool WantsRealBackend()
{
    const char* backend = std::getenv("QV_CRAWL_BACKEND");
    return backend == nullptr || std::string_view(backend) != "fake";
}
