// The process-wide browser object, the tick clock of downloads, and the base operations that
// are neither the GET nor the HEAD (those live in fetch/).
#include "crawl/BrowserControl.h"

#include <chrono>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/fetch/FetchRules.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "foundation/Utf8.h"
#include "platform/HttpSession.h"
#include "platform/Url.h"

namespace {

// Holds a borrowed pointer that any thread may set or read without a lock; nothing here ever
// deletes it.
std::atomic<CBrowserControl*> g_browser{nullptr};

} // namespace

void SetBrowser(CBrowserControl* browser)
{
    g_browser.store(browser);
}

CBrowserControl* GetBrowser()
{
    return g_browser.load();
}

// The steady clock does not jump when the wall clock is changed, so the difference of two calls is
// elapsed time in milliseconds; a single value means nothing on its own.
int64_t GetTickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The session is shut down only when OpenSession started it; a session that was already running
// before is left open for its owner.
CBrowserControl::~CBrowserControl()
{
    checkState = 0;
    if (m_ownsSession)
        HttpSession::Shutdown();
}

bool CBrowserControl::Init()
{
    HttpSessionOptions options;
    options.userAgent = GetGlobalPrefs().GetUserAgent(-1);
    return OpenSession(options);
}

// Calling this again after success does nothing. A session someone else made ready is used but not
// owned, so the destructor leaves it alone. After a failure m_sessionOpen stays false, and a later
// call tries again.
bool CBrowserControl::OpenSession(const HttpSessionOptions& options)
{
    if (m_sessionOpen)
        return true;
    if (HttpSession::IsReady()) {
        m_sessionOpen = true;
        return true;
    }
    m_sessionOpen = HttpSession::Init(options);
    m_ownsSession = m_sessionOpen;
    return m_sessionOpen;
}

// The link and the page exist only for this call; LoadPage fills out, and out is returned.
CPageHeaders& CBrowserControl::LoadUrl(CPageHeaders& out, std::string_view address, uint32_t flags)
{
    CLink link(LinkNormal, address, nullptr);
    auto page = std::make_unique<CPage>(link, nullptr);
    page->GetIncomingLinks().push_back(&link);
    LoadPage(out, *page, flags);
    return out;
}

// For a file link, a path that cannot be made from the address becomes empty before it is cut to
// kMaxPageFileName by Utf8Truncate.
std::string CBrowserControl::GetPageFileName(const CPage& page)
{
    const CLink& own = page.GetOwnLink();
    if (own.GetProtocol() == ProtocolFile) {
        std::string path = FileUrlToPath(own.GetAbsoluteUrl().view()).value_or("");
        return std::string(Utf8Truncate(path, kMaxPageFileName));
    }
    return MakePageFileName(GetProcessTempFolder(), &page, own.GetExtension());
}
