// The link extractor's test fixture.
#include "ScanTestSupport.h"

#include "crawl/scan/ParseFile.h"

namespace scan_test {

std::string FixturePath(std::string_view name)
{
    // For example, the name "a.htm" gives QV_SOURCE_DIR followed by /tests/crawl/scan/data/a.htm.
    return std::string(QV_SOURCE_DIR) + "/tests/crawl/scan/data/" + std::string(name);
}

void ScanTest::SetUp()
{
    ModelTest::SetUp();
    // The scan hooks are installed only after the base setup has made the model.
    InstallScanHooks();
}

CPage* ScanTest::ParseText(std::string_view html, int32_t scope, int32_t line, int32_t column)
{
    CPage* page = Start(kStartUrl, scope);
    // Start returns null when the start page is refused, and the caller then gets null as well.
    if (page == nullptr)
        return nullptr;
    ParseHtmlFile(*page, WriteFile("page.htm", html), line, column);
    return page;
}

std::vector<LinkRow> ScanTest::Rows(const CPage& page)
{
    std::vector<LinkRow> rows;
    for (const auto& link : page.GetOutgoingLinks())
        rows.push_back({link->GetType(), link->GetWrittenUrl().str(), link->GetLine(), link->GetColumn(),
                        link->GetFlags() & ~kLinkSeen});
    return rows;
}

} // namespace scan_test
