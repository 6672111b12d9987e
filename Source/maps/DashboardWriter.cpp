// The dashboard's one-pass writer.
#include "maps/DashboardWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/StatusBridge.h"
#include "foundation/TempFiles.h"
#include "foundation/XmlReader.h"
#include "maps/SiteXml.h"
#include "platform/SystemProbe.h"

namespace {

// A batch of pages is rendered once it holds this many pages or issues.
constexpr size_t kBatchPages = 256;
constexpr size_t kBatchIssues = 2048;
// Issue rows kept in memory before they go to the temporary file.
constexpr size_t kRowMemoryBudget = 8 * 1024 * 1024;
// Rows read back from the temporary file at a time.
constexpr size_t kReadBufferSize = 256 * 1024;
// Threads that render batches beside the one that reads and writes.
constexpr unsigned kMaxRenderHelpers = 4;

constexpr std::string_view kRowMarker = "wsx-row";
constexpr std::string_view kPageMarker = "wsx-rows";

[[noreturn]] void ThrowInternal(int line, const char* what)
{
    LogPrintf(LOG_ERRORS, "CDashboardWriter: %s\n", what);
    throw new CInternalError(QV_SOURCE_FILE, line);
}

// The first child element of that name, or none.
XmlNode FindChild(XmlNode parent, std::string_view name)
{
    for (XmlNode child = FirstChild(parent); child; child = NextSibling(child))
        if (Type(child) == XmlNodeType::Element && Name(child) == name)
            return child;
    return XmlNode();
}

// "group 12" gives 12.
std::optional<size_t> GroupNumber(std::string_view marker)
{
    constexpr std::string_view kGroup = "group ";
    if (!marker.starts_with(kGroup))
        return std::nullopt;
    size_t number = 0;
    std::string_view digits = marker.substr(kGroup.size());
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

// The page ids a source link's handler may name: each run of digits as a number (a page id
// the template reads from the handler is one of them).
void ForEachNumber(std::string_view text, const std::function<void(int32_t)>& use)
{
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] < '0' || text[at] > '9') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        int32_t number = 0;
        auto [last, ec] = std::from_chars(text.data() + at, text.data() + end, number);
        if (ec == std::errc())
            use(number);
        at = end;
    }
}

} // namespace

bool IsOnePassDashboardTemplate(const CXmlDoc& tpl)
{
    return tpl.DeclaresXslParam("mapPart");
}

// --- the parts

// An issue row of the batch: its group, and whether it counts its page for the group.
struct CDashboardWriter::IssueRow {
    size_t group = 0;
};

// A group of issues of one class and rule (by "class rule", as the pages group them): the
// attributes of its first issue and the number of its pages.
struct CDashboardWriter::Group {
    XmlAttributes first;
    std::optional<std::string> firstClass;
    std::optional<std::string> firstRule;
    int64_t pages = 0;
};

struct CDashboardWriter::PageRows {
    std::vector<IssueRow> issues;
    // (class, rule) of the page's issues read so far that have both.
    std::set<std::pair<std::string, std::string>> seen;
};

// A page whose rows are written as the pass goes: its head is written when the pass begins,
// its tail when the page is finished.
struct CDashboardWriter::ListPage {
    std::string category;
    std::string marker;
    std::unique_ptr<CXmlOutput> out;
    std::string tail;
};

// The issue rows by group: in memory up to the budget, then appended group by group to an
// unlinked temporary file.
class CDashboardWriter::RowStore {
public:
    RowStore() = default;
    ~RowStore()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    void Append(size_t group, std::string_view text)
    {
        if (group >= m_groups.size())
            m_groups.resize(group + 1);
        m_groups[group].buffer.append(text);
        m_buffered += text.size();
        if (m_buffered > kRowMemoryBudget)
            Spill();
    }

    void Write(size_t group, CXmlOutput& out)
    {
        if (group >= m_groups.size())
            return;
        Slot& slot = m_groups[group];
        if (!slot.chunks.empty() && !m_readBuffer)
            m_readBuffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
        for (const auto& [offset, size] : slot.chunks) {
            size_t done = 0;
            while (done < size) {
                ssize_t got = ::pread(m_fd, m_readBuffer.get(), std::min(size - done, kReadBufferSize),
                                      offset + static_cast<off_t>(done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    throw new CReadError(m_path, ErrnoToSystemError(got < 0 ? errno : EIO), QV_SOURCE_FILE, __LINE__);
                out.Write(std::string_view(m_readBuffer.get(), static_cast<size_t>(got)));
                done += static_cast<size_t>(got);
            }
        }
        out.Write(slot.buffer);
    }

private:
    struct Slot {
        std::string buffer;
        std::vector<std::pair<off_t, size_t>> chunks;
    };

    void Spill()
    {
        if (m_fd < 0) {
            m_path = GetProcessTempFolder() + "dashboard-rows-XXXXXX";
            m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
            if (m_fd < 0)
                throw new CWriteError(m_path, ErrnoToSystemError(errno), QV_SOURCE_FILE, __LINE__);
            // Nobody else needs its name; it goes when it is closed.
            ::unlink(m_path.c_str());
        }
        for (Slot& slot : m_groups) {
            if (slot.buffer.empty())
                continue;
            size_t done = 0;
            while (done < slot.buffer.size()) {
                ssize_t put = ::pwrite(m_fd, slot.buffer.data() + done, slot.buffer.size() - done,
                                       m_end + static_cast<off_t>(done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    throw new CWriteError(m_path, ErrnoToSystemError(put < 0 ? errno : EIO), QV_SOURCE_FILE,
                                          __LINE__);
                done += static_cast<size_t>(put);
            }
            slot.chunks.emplace_back(m_end, slot.buffer.size());
            m_end += static_cast<off_t>(slot.buffer.size());
            slot.buffer.clear();
            slot.buffer.shrink_to_fit();
        }
        m_buffered = 0;
    }

    std::vector<Slot> m_groups;
    std::unique_ptr<char[]> m_readBuffer;
    size_t m_buffered = 0;
    std::string m_path;
    int m_fd = -1;
    off_t m_end = 0;
};

// --- the batches and their renderer

// Pages read since the last batch was handed over, side by side with their issues; rendered into
// pieces (on a helper thread), then written by the reading thread.
struct CDashboardWriter::Batch {
    CXmlDoc doc;
    XmlNode root;
    XmlNode lastPage;
    int lastPageDepth = 0;
    std::vector<PageRows> pages;
    size_t issues = 0;
    std::unordered_set<int32_t> viewTargets;
    XslPieces pieces;
    CError* error = nullptr;
    bool done = false; // guarded by the renderer's lock while it has helpers
};

// Renders batches in the order they come, on helper threads (or at once without any), and
// gives them back in that order. The stylesheet's recorded parameters must not change while
// batches are out.
class CDashboardWriter::Renderer {
public:
    Renderer(CXslTransform& program, unsigned helpers) : m_program(program)
    {
        for (unsigned i = 0; i < helpers; ++i)
            m_helpers.emplace_back([this] { Run(); });
    }

    ~Renderer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& helper : m_helpers)
            helper.join();
        for (const std::unique_ptr<Batch>& batch : m_batches)
            if (batch->error != nullptr)
                DeleteError(batch->error);
    }

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // How many batches may be out before the oldest must be written: one for each helper and
    // one rendered ahead.
    size_t Capacity() const { return m_helpers.size() + 1; }

    void Submit(std::unique_ptr<Batch> batch)
    {
        Batch* queued = batch.get();
        if (m_helpers.empty()) {
            Render(*queued);
            queued->done = true;
            m_batches.push_back(std::move(batch));
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_batches.push_back(std::move(batch));
            m_queue.push_back(queued);
        }
        m_wake.notify_one();
    }

    size_t Out() const
    {
        std::lock_guard lock(m_mutex);
        return m_batches.size();
    }

    // The oldest batch once it is rendered; null when none is out.
    std::unique_ptr<Batch> Next()
    {
        std::unique_lock lock(m_mutex);
        if (m_batches.empty())
            return nullptr;
        m_rendered.wait(lock, [this] { return m_batches.front()->done; });
        std::unique_ptr<Batch> batch = std::move(m_batches.front());
        m_batches.pop_front();
        return batch;
    }

private:
    void Run()
    {
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                batch = m_queue.front();
                m_queue.pop_front();
            }
            Render(*batch);
            {
                std::lock_guard lock(m_mutex);
                batch->done = true;
            }
            m_rendered.notify_all();
        }
    }

    // Errors stay with the batch and are thrown where it is written.
    void Render(Batch& batch)
    {
        try {
            m_program.TransformToPieces(batch.doc, kRowMarker, batch.pieces);
        } catch (CError* e) {
            batch.error = e;
        } catch (const std::exception& e) {
            batch.error = new CMsgError(e, QV_SOURCE_FILE, __LINE__);
        }
        // The pages' tree is no longer needed.
        batch.doc = CXmlDoc();
    }

    CXslTransform& m_program;
    std::vector<std::thread> m_helpers;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_rendered;
    std::deque<std::unique_ptr<Batch>> m_batches; // every batch out, oldest first
    std::deque<Batch*> m_queue;                   // those no helper has taken
    bool m_stop = false;
};

// --- the writer

CDashboardWriter::CDashboardWriter(CXmlDoc& tpl) : m_tpl(tpl), m_program(tpl), m_rows(std::make_unique<RowStore>())
{
}

CDashboardWriter::~CDashboardWriter() = default;

void CDashboardWriter::ReadSite(const std::string& xmlPath, const SiteXmlFacts& facts, bool views,
                                const std::function<std::string(const std::string&)>& pathOf, int progressFrom,
                                int progressTo)
{
    m_pathOf = pathOf;
    m_progress = {progressFrom, progressTo, facts.pages};
    if (views)
        m_viewPages.insert(facts.pagesWithIssues.begin(), facts.pagesWithIssues.end());
    m_head.Create();

    CXmlReader reader(xmlPath);
    bool more = reader.Read();
    while (more) {
        const int depth = reader.Depth();
        if (reader.IsEndElement()) {
            if (!m_openPages.empty() && m_openPages.back() == depth && reader.Name() == "page")
                m_openPages.pop_back();
            more = reader.Read();
            continue;
        }
        if (!reader.IsElement()) {
            more = reader.Read();
            continue;
        }
        const std::string_view name = reader.Name();
        if (depth == 0) {
            m_headRoot = AppendChild(m_head.Document(), reader.CopyElement(m_head));
            more = reader.Read();
        } else if (name == "page") {
            ReadPage(reader);
            more = reader.Read();
        } else if (!m_openPages.empty() && depth == m_openPages.back() + 1) {
            // A page's own child: its issues are kept; meta entries and links are not shown.
            if (name == "issue")
                ReadIssue(reader);
            more = reader.Skip();
        } else if (depth == 1 && m_headRoot) {
            AppendChild(m_headRoot, reader.CopySubtree(m_head));
            more = reader.Skip();
        } else {
            more = reader.Read();
        }
    }
    OpenListPages();
    FlushBatch(true);
    m_renderer.reset();
    AddReport();
}

void CDashboardWriter::ReadPage(CXmlReader& reader)
{
    if (!m_batch) {
        OpenListPages();
        NewBatch();
    } else if (m_batch->pages.size() >= kBatchPages || m_batch->issues >= kBatchIssues) {
        FlushBatch(false);
        NewBatch();
    }
    Batch& batch = *m_batch;
    batch.lastPage = AppendChild(batch.root, reader.CopyElement(batch.doc));
    batch.lastPageDepth = reader.Depth();
    if (!reader.IsEmptyElement())
        m_openPages.push_back(batch.lastPageDepth);
    batch.pages.emplace_back();
}

void CDashboardWriter::ReadIssue(CXmlReader& reader)
{
    // The writer puts a page's issues before the pages below it; an issue after them would
    // belong to a page already handed over.
    Batch* batch = m_batch.get();
    if (batch == nullptr || !batch->lastPage || m_openPages.back() != batch->lastPageDepth)
        ThrowInternal(__LINE__, "an issue after the pages below its page");
    XmlNode issue = AppendChild(batch->lastPage, reader.CopySubtree(batch->doc));
    ++batch->issues;

    const std::optional<std::string> cls = GetAttr(issue, "class");
    const std::optional<std::string> rule = GetAttr(issue, "ruleid");
    const std::optional<std::string> priority = GetAttr(issue, "priority");
    ++m_issueCounts[cls.value_or("") + " " + priority.value_or("")];

    // The pages group issues by "class rule".
    const std::string key = cls.value_or("") + " " + rule.value_or("");
    auto [found, added] = m_groupIndex.emplace(key, m_groups.size());
    if (added) {
        Group group;
        group.first = Attributes(issue);
        group.firstClass = cls;
        group.firstRule = rule;
        m_groups.push_back(std::move(group));
    }
    Group& group = m_groups[found->second];
    // A page counts once for a group: at each of its issues of the group that no earlier issue
    // of the page matches in the rule and class of the group's first issue.
    PageRows& rows = batch->pages.back();
    if (!(group.firstClass && group.firstRule && rows.seen.contains({*group.firstClass, *group.firstRule})))
        ++group.pages;
    if (cls && rule)
        rows.seen.emplace(*cls, *rule);
    rows.issues.push_back({found->second});

    if (!m_viewPages.empty())
        AddViewTargets(issue);
}

// The pages with views that a source link in the issue's details may name become
// wsx-issue-page elements of the batch, so that the template links to their views.
void CDashboardWriter::AddViewTargets(XmlNode issue)
{
    Batch& batch = *m_batch;
    std::vector<XmlNode> pending{issue};
    while (!pending.empty()) {
        XmlNode node = pending.back();
        pending.pop_back();
        if (Name(node) == "a") {
            if (std::optional<std::string> handler = GetAttr(node, "onclick"))
                ForEachNumber(*handler, [this, &batch](int32_t id) {
                    if (m_viewPages.contains(id) && batch.viewTargets.insert(id).second)
                        SetAttr(AppendElement(batch.root, "wsx-issue-page"), "pageid", id);
                });
        }
        for (XmlNode child = FirstChild(node); child; child = NextSibling(child))
            if (Type(child) == XmlNodeType::Element)
                pending.push_back(child);
    }
}

void CDashboardWriter::NewBatch()
{
    m_batch = std::make_unique<Batch>();
    Batch& batch = *m_batch;
    batch.doc.Create();
    batch.root = AppendElement(batch.doc.Document(), "sitemap");
    for (const auto& [name, value] : Attributes(m_headRoot))
        SetAttr(batch.root, name, value);
    // The towers' targets look up the classes.
    if (XmlNode classes = FindChild(m_headRoot, "classes"))
        AppendChild(batch.root, CopyNode(classes, batch.doc));
}

void CDashboardWriter::FlushBatch(bool last)
{
    if (!m_renderer) {
        const unsigned processors = CountUsableProcessors();
        // The reading and writing thread keeps one processor.
        m_renderer = std::make_unique<Renderer>(m_program, std::min(processors - 1, kMaxRenderHelpers));
        // Every batch is rendered as rows; the pages' parameters come back after the pass.
        m_tpl.SetXslParam("mapPart", "rows");
    }
    if (m_batch && !m_batch->pages.empty())
        m_renderer->Submit(std::move(m_batch));
    m_batch.reset();
    while (m_renderer->Out() >= (last ? 1 : m_renderer->Capacity() + 1))
        WriteRows(*m_renderer->Next());
}

// Writes a rendered batch: the rows of the page list and the towers into their pages, the issue
// rows aside by group, and the counts. Per page: "page" with the priority it counts for, "inv",
// "tower" when it has issues, one "issue" per issue; then "end".
void CDashboardWriter::WriteRows(Batch& batch)
{
    if (batch.error != nullptr) {
        CError* error = batch.error;
        batch.error = nullptr;
        throw error;
    }
    const std::vector<XslPieces::Piece>& pieces = batch.pieces.pieces;
    size_t page = 0;
    size_t issue = 0;
    bool started = false;
    bool ended = false;
    for (size_t i = 1; i < pieces.size(); ++i) {
        const std::string_view marker = pieces[i].marker;
        const std::string_view text = pieces[i].text;
        if (ended)
            ThrowInternal(__LINE__, "rows after the end");
        if (marker.starts_with("page")) {
            if (started && (++page >= batch.pages.size() || issue != batch.pages[page - 1].issues.size()))
                ThrowInternal(__LINE__, "rows of a page missing");
            started = true;
            issue = 0;
            ++m_pages;
            std::string_view worst = marker.substr(4);
            while (!worst.empty() && worst.front() == ' ')
                worst.remove_prefix(1);
            if (worst.size() == 1 && worst[0] >= '1' && worst[0] <= '5')
                ++m_worst[worst[0] - '0'];
        } else if (!started) {
            ThrowInternal(__LINE__, "a row before its page");
        } else if (marker == "inv") {
            m_inventory->out->Write(text);
        } else if (marker == "tower") {
            m_towers->out->Write(text);
        } else if (marker == "issue") {
            const std::vector<IssueRow>& issues = batch.pages[page].issues;
            if (issue >= issues.size())
                ThrowInternal(__LINE__, "more issue rows than issues");
            m_rows->Append(issues[issue++].group, text);
        } else if (marker == "end") {
            ended = true;
        } else {
            ThrowInternal(__LINE__, "an unknown row");
        }
    }
    if (!ended || page + 1 != batch.pages.size() || issue != batch.pages.back().issues.size())
        ThrowInternal(__LINE__, "rows missing");
    if (m_progress.pages > 0)
        ReportProgress(m_progress.from +
                       static_cast<int>((m_progress.to - m_progress.from) * std::min(m_pages, m_progress.pages) /
                                        m_progress.pages));
}

const std::vector<XslPieces::Piece>& CDashboardWriter::RenderPage(const std::string& category)
{
    m_tpl.SetXslParam("mapPart", "page");
    m_tpl.SetXslParam("mapCategory", category);
    m_program.TransformToPieces(m_head, kPageMarker, m_pagePieces);
    return m_pagePieces.pieces;
}

void CDashboardWriter::OpenListPages()
{
    if (m_inventory)
        return;
    m_inventory = std::make_unique<ListPage>(ListPage{"INV", "inv", nullptr, {}});
    m_towers = std::make_unique<ListPage>(ListPage{"MAP", "map", nullptr, {}});
    OpenListPage(*m_inventory);
    OpenListPage(*m_towers);
}

void CDashboardWriter::OpenListPage(ListPage& page)
{
    const std::vector<XslPieces::Piece>& pieces = RenderPage(page.category);
    if (pieces.size() != 2 || pieces[1].marker != page.marker)
        ThrowInternal(__LINE__, "a list page without its place for rows");
    page.out = CXmlOutput::OpenFile(m_pathOf(page.category), false);
    page.out->Write(pieces[0].text);
    page.tail = pieces[1].text;
}

// The counts and groups the pages show, as the wsx-report element of the head.
void CDashboardWriter::AddReport()
{
    XmlNode report = AppendElement(m_headRoot, "wsx-report");
    SetAttr(report, "pages", m_pages);
    for (int32_t priority = 1; priority <= 5; ++priority) {
        XmlNode worst = AppendElement(report, "wsx-worst");
        SetAttr(worst, "priority", priority);
        SetAttr(worst, "pages", m_worst[priority]);
    }
    for (const auto& [key, issues] : m_issueCounts) {
        XmlNode count = AppendElement(report, "wsx-count");
        SetAttr(count, "key", key);
        SetAttr(count, "issues", issues);
    }
    XmlNode groups = AppendElement(report, "wsx-groups");
    for (size_t i = 0; i < m_groups.size(); ++i) {
        XmlNode first = AppendElement(groups, "issue");
        for (const auto& [name, value] : m_groups[i].first)
            SetAttr(first, name, value);
        SetAttr(first, "wsx-index", static_cast<int64_t>(i));
        SetAttr(first, "wsx-pages", m_groups[i].pages);
    }
}

void CDashboardWriter::WritePage(const std::string& category, const std::string& path)
{
    for (ListPage* list : {m_inventory.get(), m_towers.get()}) {
        if (list == nullptr || list->category != category)
            continue;
        if (!list->out)
            ThrowInternal(__LINE__, "a list page written twice");
        list->out->Write(list->tail);
        list->out->Close(true);
        list->out.reset();
        return;
    }
    const std::vector<XslPieces::Piece>& pieces = RenderPage(category);
    std::unique_ptr<CXmlOutput> out = CXmlOutput::OpenFile(path, false);
    out->Write(pieces[0].text);
    for (size_t i = 1; i < pieces.size(); ++i) {
        std::optional<size_t> group = GroupNumber(pieces[i].marker);
        if (!group || *group >= m_groups.size())
            ThrowInternal(__LINE__, "an unknown place for rows");
        m_rows->Write(*group, *out);
        out->Write(pieces[i].text);
    }
    out->Close(true);
}
