// The fetcher under test: the real CBrowserControl with display slots that do nothing, on the
// model fixture, with a loopback server and a small page time-out.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "../HeadlessFetcher.h"
#include "../ModelTestSupport.h"
#include "platform/HttpSession.h"
#include "support/FileBytes.h"
#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"

namespace fetch_test {

inline constexpr const char* kAgent = "Quorvale-Test/3.0 (fetch)";

// A page outside the model, found on owner (null for none).
std::unique_ptr<CPage> MakePage(const std::string& url, CPage* owner = nullptr);
LoopbackResponse WithHeaders(LoopbackResponse response, HeaderList headers);
// An answer that never comes.
LoopbackResponse Hanging();

class TestBrowser : public HeadlessFetcher {
public:
    // When set, GetPageFileName answers this path (a missing folder, /dev/full).
    std::optional<std::string> pageFileName;
    bool throwFromPageFileName = false;

    CPageHeaders& LoadPage(CPageHeaders& out, CPage& page, uint32_t flags) override;
    std::string GetPageFileName(const CPage& page) override;

    // What LoadPage was handed: the page's address and its incoming link count.
    std::string loadedAddress;
    size_t loadedIncoming = 0;
};

class FetchTest : public model_test::ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the session trusting the test CA (or the given CA file; "" for the system's).
    void OpenSession(std::optional<std::string> caFile = std::nullopt);
    CPageHeaders Download(CPage& page, uint32_t bits = 0);
    // The status of a GET of a fresh page at url.
    int32_t StatusOf(const std::string& url);
    CPageHeaders Head(const std::string& url);
    std::string Url(const std::string& path) const { return m_server.Url("127.0.0.1", path); }
    // The start page of a check at path on the loopback server.
    CPage* StartAt(const std::string& path) { return Start(Url(path)); }
    std::string StoredFile(const CPage& page) { return ReadFileBytes(m_fetcher.GetPageFileName(page)); }

    LoopbackServer m_server;
    TestBrowser m_fetcher;
};

} // namespace fetch_test
