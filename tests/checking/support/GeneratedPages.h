// The generated 100-page site of the page-model and rule-runner benchmarks: XHTML 1.0 pages
// made from a fixed seed, 200 to 5,000 elements each (median about 1,000), a mix of headings,
// paragraphs with inline markup, lists, tables, forms and images (with and without alt), 10 to
// 150 links each (to other pages of the site, to another host, to fragments) and English text.
// The same seed always gives the same pages. Sites of current HTML (SiteShape::html5) have the
// same content in the markup of today: no DTD, meta charset, sectioning elements, time, mark,
// figures with inline SVG and pictures with sources, fields with boolean attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace checking_test {

struct GeneratedPage {
    std::string name; // "page7.html"; the first page is "index.html"
    std::string text;
    size_t elements = 0;
    size_t links = 0;
};

inline constexpr uint32_t kGeneratedSiteSeed = 20240521;
inline constexpr int kGeneratedSitePages = 100;

// How the pages of a generated site are made. The defaults make the 100-page site.
struct SiteShape {
    // Elements per page: minElements * spread^u for u uniform in [0, 1).
    size_t minElements = 200;
    double spread = 25.0;
    // Links per page: minLinks + a number below linkRange.
    size_t minLinks = 10;
    size_t linkRange = 141;
    // Every page's head also loads the shared script "site.js".
    bool sharedScript = false;
    // Of every 100 links to pages of the site, about this many name pages that do not exist.
    int brokenLinksPercent = 0;
    // Where the links that leave the site go.
    std::string offsiteBase = "http://other.example/";
    // Pages of current HTML (<!DOCTYPE html>) instead of XHTML 1.0 Strict.
    bool html5 = false;
};

std::vector<GeneratedPage> GenerateSitePages(uint32_t seed = kGeneratedSiteSeed, int count = kGeneratedSitePages,
                                             const SiteShape& shape = {});

// Writes every page into folder (which must exist) under its name.
void WriteSitePages(const std::vector<GeneratedPage>& pages, const std::string& folder);

} // namespace checking_test
