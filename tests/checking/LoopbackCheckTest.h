// The checking tests' fixture for whole crawls: a site served by the loopback server, fetched by
// the real fetcher and link extractor, each page of the main site checked behind the model's seam;
// no rule-base run and no WHOIS servers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ValidatorTestSupport.h"
#include "checking/Whois.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/Crawler.h"
#include "crawl/HeadlessFetcher.h"
#include "crawl/scan/ParseFile.h"
#include "support/LoopbackServer.h"

namespace checking_test {

inline constexpr char kLoopbackHost[] = "www.qtest.localhost";

class LoopbackCheckTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        m_whois = SetWhoisClient(std::make_shared<CWhoisClient>(std::vector<WhoisServer>{}));
        m_server = std::make_unique<LoopbackServer>();
        ASSERT_TRUE(m_fetcher.Init());
        SetBrowser(&m_fetcher);
        InstallScanHooks();
        Prefs().pageTimeout = 2000;
        SetResourceGuardHook([](int) { return 0u; });
        RulesHooks rules;
        rules.resetRules = [](int) {};
        rules.checkGlobalRules = [](CPage&, int) {};
        SetRulesHooks(std::move(rules));
    }
    void TearDown() override
    {
        SetRulesHooks({});
        SetResourceGuardHook({});
        ValidatorTest::TearDown();
        m_server.reset();
        SetWhoisClient(m_whois);
    }

    // Answers GET host/path with 200, this Content-Type and body.
    void Serve(const std::string& host, const std::string& path, const std::string& type, std::string body)
    {
        LoopbackResponse response;
        response.headers = {{"Content-Type", type}};
        response.body = std::move(body);
        m_server->SetRoute(host, path, response);
    }
    std::string Url(const std::string& path, const std::string& host = kLoopbackHost) const
    {
        return m_server->Url(host, path);
    }

    std::unique_ptr<LoopbackServer> m_server;
    HeadlessFetcher m_fetcher;
    std::shared_ptr<CWhoisClient> m_whois;
};

} // namespace checking_test
