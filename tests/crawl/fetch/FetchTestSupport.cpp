// The fetcher fixture.
#include "FetchTestSupport.h"

#include "foundation/Error.h"
#include "support/FileBytes.h"

namespace fetch_test {

// Helpers for the fetch tests: pages built outside the model, canned loopback responses, and a
// fetcher fixture. TestBrowser records what LoadPage was handed, always answers 200, and can
// replace or break GetPageFileName. FetchTest sets up the model, installs that browser, and stops
// the loopback server before the model is torn down. Tests call OpenSession before any request.
std::unique_ptr<CPage> MakePage(const std::string& url, CPage* owner)
{
    CLink link(LinkNormal, url, owner);
    return std::make_unique<CPage>(link, nullptr);
}

LoopbackResponse WithHeaders(LoopbackResponse response, HeaderList headers)
{
    // Extra headers go after those already in the response, keeping their order.
    for (auto& header : headers)
        response.headers.push_back(std::move(header));
    return response;
}

LoopbackResponse Hanging()
{
    LoopbackResponse response;
    response.action = LoopbackResponse::Action::Hang;
    return response;
}

CPageHeaders& TestBrowser::LoadPage(CPageHeaders& out, CPage& page, uint32_t)
{
    // Nothing is loaded: the address and incoming link count are kept for the test to inspect, and
    // the flags are ignored.
    loadedAddress = page.GetUrl().str();
    loadedIncoming = page.GetIncomingLinks().size();
    out.status = HttpOk;
    return out;
}

std::string TestBrowser::GetPageFileName(const CPage& page)
{
    // The error is thrown as a pointer, so a handler must catch CMsgError*.
    if (throwFromPageFileName)
        throw new CMsgError("no page file today", 0xE000A, QV_SOURCE_FILE, __LINE__);
    if (pageFileName)
        return *pageFileName;
    // With neither override set, the real naming rule applies.
    return CBrowserControl::GetPageFileName(page);
}

void FetchTest::SetUp()
{
    // Base setup runs first so the preferences exist before the page time-out is changed.
    ModelTest::SetUp();
    Prefs().pageTimeout = 1000;
    SetBrowser(&m_fetcher);
}

void FetchTest::TearDown()
{
    m_server.Stop();
    ModelTest::TearDown();
}

void FetchTest::OpenSession(std::optional<std::string> caFile)
{
    HttpSessionOptions options;
    options.userAgent = kAgent;
    // A nullopt picks the test CA, while an empty string is passed through as is.
    options.caBundlePath = caFile ? *caFile : GetTestCertificates().caFile;
    // A failed ASSERT_TRUE here returns only from this helper, so the calling test goes on unless
    // it checks for fatal failures.
    ASSERT_TRUE(m_fetcher.OpenSession(options));
}

CPageHeaders FetchTest::Download(CPage& page, uint32_t bits)
{
    CPageHeaders out;
    m_fetcher.DownloadPage(out, page, bits);
    return out;
}

int32_t FetchTest::StatusOf(const std::string& url)
{
    // The page lives only for this call, and only its status survives.
    std::unique_ptr<CPage> page = MakePage(url);
    return Download(*page).status;
}

CPageHeaders FetchTest::Head(const std::string& url)
{
    CPageHeaders out;
    // Fetches the headers for an address alone, with no page object.
    m_fetcher.DownloadHeaders(out, url);
    return out;
}

} // namespace fetch_test
