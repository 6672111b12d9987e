// The GET of one page: a download worker runs it while the caller waits with the page time-out,
// and the body is streamed into the page's local file.
//
// The worker is the only thread that touches the transfer. Abort, called by the waiting thread
// for a stop or for the time limit, only sets a flag that the transfer polls; the run state
// tells the two apart afterwards.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "crawl/BrowserControl.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/fetch/BodyWriter.h"
#include "crawl/fetch/FetchRules.h"
#include "crawl/fetch/LocalFileHeaders.h"
#include "crawl/fetch/MimeKinds.h"
#include "crawl/fetch/ResponseHeaders.h"
#include "foundation/DebugLog.h"
#include "foundation/FileHandle.h"
#include "foundation/Prefs.h"
#include "foundation/WorkerThread.h"
#include "platform/HttpSession.h"

namespace {

class CDownloadPageThread : public CWorkerThread {
public:
    CDownloadPageThread(CBrowserControl& browser, CPage& page, uint32_t bits)
        : m_browser(browser), m_page(page), m_bits(bits)
    {}

    const CPageHeaders& GetRecord() const { return m_record; }

protected:
    void Run() override { m_browser.DownloadPage2(m_record, m_page, m_bits, m_abort); }
    void Abort() override { m_abort.exchange(true); }

private:
    CBrowserControl& m_browser;
    CPage& m_page;
    uint32_t m_bits;
    std::atomic<bool> m_abort{false};
    CPageHeaders m_record;
};

uint32_t Saturate32(uint64_t value)
{
    return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
}

// The state of one GET between the transfer's callbacks.
struct PageDownload {
    PageDownload(const PageFetchInputs& inputs, std::string fileName) : in(inputs), file(std::move(fileName))
    {
        int32_t budget = GetGlobalPrefs().maxBodySize;
        maxBody = budget > 0 ? static_cast<uint64_t>(budget) : UINT64_MAX;
    }

    const PageFetchInputs& in;
    FILETIME now = 0;
    CPageHeaders record;
    std::string file;
    CFileHandle handle;
    std::unique_ptr<CBodyWriter> writer;
    uint64_t bytesRead = 0;
    uint64_t maxBody;             // "MaxBodySize": the body bytes read at most
    uint32_t announcedLength = 0; // this answer's Content-Length, 0 for none
    bool writeFailed = false;
    bool stopped = false;
    bool cut = false;

    // The record replaces the answer's status with one of its own: the reason phrase no longer
    // belongs to it.
    void SetOwnStatus(int32_t status)
    {
        record.status = status;
        record.statusText = PooledString();
    }

    HeadersVerdict OnHeaders(const ResponseHead& head)
    {
        record = GetHeaders(in.address, head);
        announcedLength = record.contentLength;
        if (record.contentLength == 0)
            record.contentLength = in.previous.contentLength;
        if ((in.bits & DownloadIfModified) != 0 &&
            IsUnchangedSinceLastFetch(in.previous, record.lastModified, now, in.refetch)) {
            SetOwnStatus(HttpNotModified);
            return HeadersVerdict::SkipBody;
        }
        LogPrintf(LOG_DETAIL, "CBrowserControl::DownloadPage2 InternetReadFile\n");
        if ((in.bits & DownloadCheckableOnly) != 0 && !IsCheckableMime(record.mimeType.view()) &&
            !IsCheckableMime(in.pageMimeType))
            return HeadersVerdict::SkipBody;
        if (!handle.fopen(file, "wb")) {
            SetOwnStatus(HttpServerError);
            return HeadersVerdict::SkipBody;
        }
        bool textMode =
            IsTextMime(record.mimeType.view()) && record.charset.view().find("16") == std::string_view::npos;
        FILE* stream = handle.get();
        writer = std::make_unique<CBodyWriter>(
            [stream](const char* data, size_t size) { return std::fwrite(data, 1, size, stream) == size; }, textMode);
        return HeadersVerdict::Continue;
    }

    // Cut into the writer's blocks, so that a stop takes effect after a whole block. The bytes
    // past "MaxBodySize" are not taken: the transfer ends there, and what came is kept.
    SinkResult OnBody(const char* data, size_t size)
    {
        if (size > maxBody - bytesRead) {
            size = static_cast<size_t>(maxBody - bytesRead);
            cut = true;
        }
        bytesRead += size;
        while (size > 0) {
            size_t take = std::min(size, writer->RoomInBlock());
            if (!writer->Write(data, take)) {
                writeFailed = true;
                return SinkResult::Failed;
            }
            data += take;
            size -= take;
            if (writer->RoomInBlock() == CBodyWriter::kBlockSize && IsStopRequested()) {
                stopped = true;
                return SinkResult::Failed;
            }
        }
        if (cut) {
            LogPrintf(LOG_DETAIL, "CBrowserControl::DownloadPage2 %s cut after %llu bytes (MaxBodySize)\n",
                      in.address.c_str(), static_cast<unsigned long long>(bytesRead));
            return SinkResult::Failed;
        }
        return SinkResult::Ok;
    }

    // The record's status once the transfer ended.
    void Finish(const FetchOutcome& outcome)
    {
        if (writer && !writeFailed && !writer->Finish())
            writeFailed = true;
        // Buffered data reaches the disk only now; a full disk shows here.
        if (handle && !handle.fclose())
            writeFailed = true;
        if (outcome.phase == FetchPhase::BeforeHeaders) {
            record.status = StatusForOutcome(outcome, IsStopRequested());
            return;
        }
        if (writeFailed) {
            SetOwnStatus(HttpServerError);
        } else if (stopped) {
            SetOwnStatus(HttpNotVisited);
        } else if (cut) {
            // The answer's own status stays: the page is what was read of it.
            record.bodyCut = true;
            record.contentLength = announcedLength;
        } else if (outcome.reason != FetchReason::Complete && outcome.reason != FetchReason::Skipped) {
            SetOwnStatus(StatusForOutcome(outcome, IsStopRequested()));
        }
    }
};

} // namespace

CPageHeaders& CBrowserControl::DownloadPage(CPageHeaders& out, CPage& page, uint32_t bits)
{
    CDownloadPageThread worker(*this, page, bits);
    // 0 means no limit, as it does for the request's own waits.
    int limit = static_cast<int>(GetPageTimeout().count());
    CWorkerThread::RunThread(worker, limit > 0 ? limit : -1);
    out = worker.GetRecord();
    return out;
}

PageFetchInputs GetPageFetchInputs(const CPage& page, uint32_t bits)
{
    PageFetchInputs inputs;
    inputs.address = page.GetOwnLink().GetAbsoluteUrl().str();
    inputs.bits = bits;
    inputs.previous = page.GetHeaders();
    // The re-check loop collects a page of this traverse again for its fragment links: one whose
    // check found markup faults is fetched and checked again, the not-modified shortcut aside.
    inputs.refetch = page.HasFlag(kPageRefetch) || (page.GetStatus() == HttpMarkupErrors && GetWeb().IsRechecking());
    inputs.pageMimeType = page.GetMimeType().str();
    if (const CPage* owner = page.GetOwnLink().GetOwnerPage())
        inputs.referer = RefererFor(owner->GetUrl().view());
    inputs.timeout = GetPageTimeout();
    return inputs;
}

bool PageFetchInputs::SameFetch(const PageFetchInputs& other) const
{
    // The previous record only counts through its length, and through the facts the
    // not-modified shortcut decides by.
    bool previousSame = previous.contentLength == other.previous.contentLength;
    if ((bits & DownloadIfModified) != 0)
        previousSame = previousSame && previous.status == other.previous.status &&
                       previous.lastModified == other.previous.lastModified &&
                       previous.expires == other.previous.expires;
    return previousSame && address == other.address && bits == other.bits && refetch == other.refetch &&
           pageMimeType == other.pageMimeType && referer == other.referer && timeout == other.timeout;
}

CPageHeaders& CBrowserControl::DownloadPage2(CPageHeaders& out, CPage& page, uint32_t bits,
                                             const std::atomic<bool>& abort)
{
    if (page.GetOwnLink().GetProtocol() == ProtocolFile) {
        StartPerfTimer(downloadTimer);
        LogPrintf(LOG_DETAIL, "CBrowserControl::DownloadPage2 IN %s\n", page.GetUrl().c_str());
        out = GetLocalFileHeaders(page);
        StopPerfTimer(downloadTimer);
        return out;
    }
    FetchRedirectSink onRedirect = [&page](const std::string& newAddress, int status) {
        page.SetRedirectUrl(newAddress);
        page.GetHeaders().redirectStatus = status;
    };
    return FetchPageInto(out, GetPageFetchInputs(page, bits), GetPageFileName(page), onRedirect, abort,
                         downloadTimer);
}

CPageHeaders& CBrowserControl::FetchPageInto(CPageHeaders& out, const PageFetchInputs& inputs,
                                             const std::string& file, const FetchRedirectSink& onRedirect,
                                             const std::atomic<bool>& abort, PerfTimer& timer)
{
    PageDownload download(inputs, file);
    int64_t startTick = GetTickMs();
    StartPerfTimer(timer);
    LogPrintf(LOG_DETAIL, "CBrowserControl::DownloadPage2 IN %s\n", inputs.address.c_str());

    download.now = GetSystemFileTime();
    HttpRequest request;
    request.connectTimeout = inputs.timeout;
    request.idleTimeout = inputs.timeout;
    request.abort = &abort;
    // The page's time limit holds for the whole transfer wherever it runs: also for a fetch made
    // ahead on a worker, which nobody may be waiting for while it reads.
    if (inputs.timeout.count() > 0)
        request.deadline = std::chrono::steady_clock::now() + inputs.timeout;
    request.stopRequested = IsStopRequested;
    request.headers.emplace_back("Accept", "*/*");
    if (inputs.referer)
        request.headers.emplace_back("Referer", *inputs.referer);
    LogPrintf(LOG_DETAIL, "CBrowserControl::DownloadPage2 InternetOpenUrl\n");

    HttpCallbacks callbacks;
    callbacks.onRedirect = onRedirect;
    callbacks.onHeaders = [&download](const ResponseHead& head) { return download.OnHeaders(head); };
    callbacks.onBody = [&download](const char* data, size_t size) { return download.OnBody(data, size); };

    if (m_sessionOpen) {
        download.Finish(HttpSession::Get(inputs.address, request, callbacks));
    } else {
        download.record.status = HttpServiceUnavailable;
    }

    CPageHeaders& record = download.record;
    record.bytesRead = Saturate32(download.bytesRead);
    record.downloadTime = Saturate32(static_cast<uint64_t>(std::max<int64_t>(GetTickMs() - startTick, 0)));
    LogPrintf(LOG_DETAIL, "CBrowserControl::DownloadPage2 OUT %s status=%d\n", inputs.address.c_str(), record.status);
    StopPerfTimer(timer);
    lastEndTick.store(GetTickMs());
    out = record;
    return out;
}
