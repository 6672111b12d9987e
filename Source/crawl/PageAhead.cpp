// CPageAhead: the workers that fetch (and prepare the markup parse of) the pages the crawl loop
// collects next.
#include "crawl/PageAhead.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/fetch/FetchRules.h"
#include "crawl/scan/CharsetPrescan.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/FileHandle.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"

namespace {

// Cap on the worker count GetCheckThreadCount returns, whether the count comes from the setting or
// from the cores.
constexpr int kMaxCheckThreads = 64;
// Longest single sleep of a wait, so that a stop ends it promptly.
constexpr int64_t kWaitStepMs = 100;

// Returns up to kCharsetPrescanBytes from the file's start, fewer when the file is shorter, and an
// empty string when it cannot be opened.
std::string ReadFileHead(const std::string& file)
{
    CFileHandle handle;
    if (!handle.fopen(file, "rb"))
        return {};
    std::string head(kCharsetPrescanBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), handle.get()));
    return head;
}

} // namespace

// started and done change only under m_mutex; abort and startTick are atomics read without it;
// record, redirects and timer are written by the one worker and read by Take only after it sees
// done.
struct CPageAhead::Job {
    const CPage* page = nullptr; // a key only: never read by a worker
    PageFetchInputs inputs;
    std::string extension;
    std::string file;
    bool started = false;
    bool done = false;
    std::atomic<bool> abort{false};
    std::atomic<int64_t> startTick{0}; // when the transfer began, 0 before
    CPageHeaders record;
    std::vector<std::pair<std::string, int>> redirects;
    PerfTimer timer;
};

// Setting 0 on 8 cores gives 8 and setting 100 gives 64; a negative setting counts as 0, and a
// platform reporting 0 cores gives 1.
int GetCheckThreadCount()
{
    int64_t setting = GetGlobalPrefs().checkThreads;
    if (setting <= 0) {
        unsigned cores = std::thread::hardware_concurrency();
        return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxCheckThreads));
    }
    return static_cast<int>(std::min<int64_t>(setting, kMaxCheckThreads));
}

// A thread count of 0 counts as 1, giving one worker and capacity 2; a negative page delay counts
// as 0, which turns the fetch gate off.
CPageAhead::CPageAhead(CBrowserControl& browser, int threads)
    : m_browser(browser), m_capacity(static_cast<size_t>(std::max(threads, 1)) * 2),
      m_delayMs(std::max(GetGlobalPrefs().pageDelay.Get(), 0))
{
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { WorkerMain(); });
}

CPageAhead::~CPageAhead()
{
    // Stop joins every worker first, so no job's file is still being written when Drop removes it.
    Stop();
    for (const auto& job : m_jobs)
        Drop(*job);
    m_jobs.clear();
}

void CPageAhead::Stop()
{
    {
        // Set under the lock so a waiting worker's predicate sees m_stopping; abort ends each
        // running transfer.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto& job : m_jobs)
            job->abort.store(true);
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

bool CPageAhead::HasRoom() const
{
    std::lock_guard lock(m_mutex);
    return !m_stopping && m_jobs.size() < m_capacity;
}

void CPageAhead::Schedule(const CPage& page, uint32_t bits)
{
    if (page.GetOwnLink().GetProtocol() != ProtocolHttp ||
        !page.GetOwnLink().HasFlag(kLinkTargetExists) || page.GetStatus() == HttpUserCreated)
        return;
    {
        std::lock_guard lock(m_mutex);
        // The inputs are copied outside the lock, so workers waiting on it are not held up
        // meanwhile.
        if (m_stopping || m_jobs.size() >= m_capacity)
            return;
        for (const auto& job : m_jobs)
            if (job->page == &page)
                return;
    }
    auto job = std::make_shared<Job>();
    job->page = &page;
    job->inputs = GetPageFetchInputs(page, bits);
    job->extension = page.GetOwnLink().GetExtension();
    job->file = MakePageFileName(GetProcessTempFolder(), job.get(), job->extension);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_one();
}

bool CPageAhead::Take(CPage& page, uint32_t bits, CPageHeaders& out)
{
    std::shared_ptr<Job> job;
    {
        std::unique_lock lock(m_mutex);
        auto found =
            std::find_if(m_jobs.begin(), m_jobs.end(), [&page](const auto& held) { return held->page == &page; });
        if (found == m_jobs.end())
            return false;
        job = *found;
        m_jobs.erase(found);
        if (!job->started) {
            // Nobody has begun it: the loop fetches the page itself, without waiting.
            job->done = true;
        } else {
            // The page's time limit holds for the whole transfer, as for the loop's own fetch.
            int64_t limit = job->inputs.timeout.count();
            // Checks the page's timeout every 100 ms: with a 30000 ms limit and a start tick of
            // 1000, abort is set at the first step after tick 31000, and the worker then marks the
            // job done. A limit of 0, or a start tick still 0 during the gate's delay, never
            // aborts.
            while (!m_changed.wait_for(lock, std::chrono::milliseconds(kWaitStepMs), [&job] { return job->done; })) {
                int64_t start = job->startTick.load();
                if (limit > 0 && start != 0 && GetTickMs() - start > limit)
                    job->abort.store(true);
            }
        }
    }
    m_changed.notify_all();
    // An unstarted job, or one whose inputs no longer match the page's, is discarded and the loop
    // fetches itself.
    if (!job->started || !job->inputs.SameFetch(GetPageFetchInputs(page, bits))) {
        Drop(*job);
        return false;
    }
    // Replayed in arrival order, so the page keeps the last redirect's address and status.
    for (const auto& [address, status] : job->redirects) {
        page.SetRedirectUrl(address);
        page.GetHeaders().redirectStatus = status;
    }
    std::string own = m_browser.GetPageFileName(page);
    // A fetch that wrote no body leaves the page's file as it was, as the loop's own fetch does.
    std::error_code error;
    // An error from exists counts as no file; a failed rename drops the job and the loop fetches
    // the page again.
    if (std::filesystem::exists(job->file, error)) {
        std::filesystem::rename(job->file, own, error);
        if (error) {
            LogPrintf(LOG_ERRORS, "CPageAhead: %s cannot become %s: %s\n", job->file.c_str(), own.c_str(),
                      error.message().c_str());
            Drop(*job);
            return false;
        }
    }
    m_browser.downloadTimer.total += job->timer.total;
    out = job->record;
    return true;
}

void CPageAhead::Drop(Job& job)
{
    std::error_code error;
    std::filesystem::remove(job.file, error);
}

void CPageAhead::WorkerMain()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            // Picks the first job in schedule order that is unstarted and unclaimed; a stop ends
            // the wait even with jobs still queued.
            m_changed.wait(lock, [this, &job] {
                if (m_stopping)
                    return true;
                for (const auto& held : m_jobs) {
                    if (!held->started && !held->done) {
                        job = held;
                        return true;
                    }
                }
                return false;
            });
            if (m_stopping)
                return;
            // Set under the lock, so Take sees started and waits for this fetch instead of
            // fetching the page itself.
            job->started = true;
        }
        FetchRedirectSink onRedirect = [&job](const std::string& address, int status) {
            job->redirects.emplace_back(address, status);
        };
        {
            // With a server-load delay the fetches go one at a time, each the delay after the
            // last one ended; only the parses overlap.
            std::unique_lock<std::mutex> gate;
            if (m_delayMs > 0) {
                // The gate, held through the whole fetch, keeps other workers out; the sleep lasts
                // until lastEndTick plus the delay and ends early on abort. With a 2000 ms delay,
                // an end tick of 10000 and now 10500, it sleeps until tick 12000.
                gate = std::unique_lock(m_gate);
                for (int64_t now = GetTickMs(); now < m_browser.lastEndTick.load() + m_delayMs && !job->abort.load();
                     now = GetTickMs())
                    std::this_thread::sleep_for(std::chrono::milliseconds(
                        std::min<int64_t>(m_browser.lastEndTick.load() + m_delayMs - now, kWaitStepMs)));
            }
            // Stamped after the delay, so Take's time limit counts the transfer alone.
            job->startTick.store(GetTickMs());
            m_browser.FetchPageInto(job->record, job->inputs, job->file, onRedirect, job->abort, job->timer);
        }
        // A page kept by the not-modified shortcut brought no body to parse.
        if (::IsStatusOk(job->record.status) && job->record.status != HttpNotModified && !job->abort.load()) {
            FetchedPageFacts facts;
            facts.file = job->file;
            facts.contentType = job->record.mimeType.str();
            const std::string& expected = job->inputs.pageMimeType;
            facts.mimeType = expected.empty() ? facts.contentType : expected;
            facts.charset = job->record.charset.str();
            facts.stopped = [&job] { return job->abort.load() || IsStopRequested(); };
            if (facts.mimeType.empty() || facts.mimeType.find("html") != std::string::npos)
                facts.charset = SettleCharset(ReadFileHead(job->file), facts.charset);
            // Nothing may escape: an exception leaving the thread's function calls std::terminate,
            // and the job must still reach done.
            try {
                PrepareMarkupAhead(facts);
            } catch (...) {
                // Only a head start: the page's check parses it itself.
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // Announced to all waiters, since Take may be waiting for this very job beside idle
            // workers.
            job->done = true;
        }
        m_changed.notify_all();
    }
}
