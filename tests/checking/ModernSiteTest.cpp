// A site written the way pages are written today (tests/data/modern: sectioning, picture and
// srcset, inline SVG, template, dialog, details, required fields, ARIA, data-* attributes, meta
// charset, "<meta ... />" beside "<meta ...>", a leftover xmlns, ids in mixed case, video with
// sources and captions, layout and data tables), checked whole with the shipped rules over HTTPS:
// of priority 1 to 3 only the faults planted on purpose on faults.html, and each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

#include "RuleBaseSupport.h"
#include "checking/Rule.h"
#include "support/FileBytes.h"

namespace checking_test {
namespace {

const std::string kModernSite = QV_TEST_DATA_DIR "/modern";

// The corpus as a fixture site: every file a route, typed by its extension as a plain web server
// types it (no charset: the pages declare theirs).
FixtureSite ModernSite()
{
    static const std::map<std::string, std::string> kTypes = {
        {".html", "text/html"},  {".css", "text/css"},   {".js", "text/javascript"}, {".png", "image/png"},
        {".webp", "image/webp"}, {".gif", "image/gif"},  {".mp4", "video/mp4"},      {".webm", "video/webm"},
        {".vtt", "text/vtt"},    {".txt", "text/plain"},
    };
    FixtureSite site;
    site.name = "modern";
    site.tls = true;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kModernSite)) {
        if (!entry.is_regular_file())
            continue;
        SiteRoute route;
        std::string relative = std::filesystem::relative(entry.path(), kModernSite).generic_string();
        route.path = relative == "index.html" ? "/" : "/" + relative;
        route.type = kTypes.at(entry.path().extension().string());
        route.body = ReadFileBytes(entry.path().string());
        site.routes.push_back(std::move(route));
    }
    // The check starts at the first route.
    std::partition(site.routes.begin(), site.routes.end(), [](const SiteRoute& route) { return route.path == "/"; });
    return site;
}

class ModernSiteTest : public RuleBaseTest {};

TEST_F(ModernSiteTest, OnlyTheFaultsPlantedOnPurposeAndEachOfThem)
{
    using Finding = std::tuple<std::string, std::string, std::string>; // page, rule, first position
    const std::set<Finding> planted = {
        {"/faults.html", "ErrBrokenLink", "13:26"},
        {"/faults.html", "AccImgAltMissing", "14:4"},
        {"/faults.html", "StdDuplicateId", "16:1"},
        {"/faults.html", "W3cHtml5-DuplicateAttribute", "17:18"},
        {"/faults.html", "W3cHtml5-UnexpectedEndTag", "18:19"},
        {"/faults.html", "ErrBrokenAnchor", "19:37"},
        {"/faults.html", "AccSvgName", "20:4"},
        {"/faults.html", "AccDataTableHeaders", "21:1"},
        {"/faults.html", "AccMediaAutoplay", "26:1"},
        {"/faults.html", "AccVideoCaptions", "26:1"},
        {"/faults.html", "ErrBrokenLink", "27:1"}, // an audio element's missing file
        {"/faults.html", "AccFormFieldLabel", "28:39"},
    };
    LoadShippedRules();
    CheckSite(ModernSite());
    std::set<Finding> found;
    size_t pages = 0;
    GetWeb().ForEachPage([&](CPage& page) {
        ++pages;
        std::string path = page.GetUrl().str().substr(SiteUrl("/").size() - 1);
        for (const CIssue& issue : page.GetIssues()) {
            const auto* rule = dynamic_cast<const CRule*>(issue.rule);
            ASSERT_NE(rule, nullptr);
            if (rule->GetPriority() > 3)
                continue;
            std::string at = issue.positions.empty() ? std::string("none")
                                                     : std::to_string(issue.positions[0].line) + ":" +
                                                           std::to_string(issue.positions[0].column);
            found.insert({path, rule->ruleId, at});
        }
    });
    EXPECT_GE(pages, 8u);
    EXPECT_EQ(found, planted);
}

} // namespace
} // namespace checking_test
