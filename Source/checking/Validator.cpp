// CValidator: roots and children, the page check and the running of child checkers.
#include "checking/Validator.h"

#include <cinttypes>

#include "checking/ModelIndex.h"
#include "checking/RuleQueries.h"
#include "crawl/BrowserControl.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"

// Builds one page's check and runs the child checkers that mirror the page into the root's model.
// A root is its own root; each child counts itself in the root's nesting while it lives. CheckPage
// binds the page, removes its previous issues, builds the model with ParsePage and then runs the
// rules, in full or limits-only mode. ParsePage makes a fresh model with NewModel, opens "doc",
// lets the child for the MIME type parse the file, adds the page properties and closes "doc". Each
// child run notes the root's open level first and closes whatever the child left open. A model
// built ahead on a worker is taken over by TakeAheadModel, which moves the mirroring state to the
// root and replays the recorded issues and links in order.
CValidator::CValidator() : m_root(this) {}

CValidator::CValidator(CValidator& creator) : m_root(&creator.GetRoot())
{
    // The destructor undoes this, so a nesting of 1 in CanTakeAheadModel means this checker is the
    // root's only child.
    ++m_root->m_nesting;
}

CValidator::~CValidator()
{
    if (!IsRoot())
        --m_root->m_nesting;
}

std::string CValidator::GetKind() const
{
    return m_kind;
}

void CValidator::ParseMimeType(const std::string& path, std::string_view mimeType)
{
    std::unique_ptr<CValidator> child = CreateValidator(mimeType, *this);
    if (child == nullptr) {
        // No checker handles the type, so the kind comes from the type alone and nothing is
        // parsed.
        m_kind = GetKindFromMimeType(mimeType);
        return;
    }
    CValidator& root = GetRoot();
    // Taken before the child runs, so that CloseLeftovers closes only what the child opened.
    int32_t level = OpenLevel();
    if (IsRoot())
        m_kind = child->GetKind();
    const CPage* page = root.m_page;
    // Checked before parsing: a page with more outgoing links than the limit gets parse state 1 on
    // the root and no content.
    if (page != nullptr && static_cast<int64_t>(page->GetOutgoingLinks().size()) > GetGlobalPrefs().limitLinksOut) {
        root.m_parseState = ParseTooManyLinks;
        return;
    }
    // A root without a page, such as one building ahead, always parses.
    if (page == nullptr || page->IsStatusOk()) {
        child->ParseMimeType(path, mimeType);
        CloseLeftovers(level, *child);
    }
}

void CValidator::CheckBuffer(const char* data, size_t length, std::string_view mimeType)
{
    std::unique_ptr<CValidator> child = CreateValidator(mimeType, *this);
    if (child == nullptr)
        return;
    int32_t level = OpenLevel();
    child->m_lineOffset = GetRoot().m_currentLine;
    child->CheckBuffer(data, length, mimeType);
    CloseLeftovers(level, *child);
}

void CValidator::CloseLeftovers(int32_t level, const CValidator& checker)
{
    // Skipped elements count too: with "doc" open (level 1) and a child leaving three elements
    // open, left is 3 and three closes follow.
    int32_t left = OpenLevel() - level;
    if (left <= 0)
        return;
    LogPrintf(LOG_ERRORS, "CValidator: the %s checker left %d element(s) open\n", checker.GetKind().c_str(),
              static_cast<int>(left));
    while (OpenLevel() > level) {
        int32_t before = OpenLevel();
        CloseElement();
        // CloseElement does nothing at the document level, so a level that does not drop ends the
        // loop.
        if (OpenLevel() == before)
            break;
    }
}

CValidator::MirrorStart CValidator::CurrentMirrorStart() const
{
    const CValidator& root = GetRoot();
    return MirrorStart{root.m_depth,        root.m_skippedDepth, root.m_elementBudget,
                       root.m_elementCount, root.m_currentLine,  root.m_currentColumn};
}

void CValidator::RunAheadChild(CValidator& child, const std::function<void()>& run)
{
    // Noted before the run so that the page's check can compare it with the start of its own
    // child.
    m_aheadStart = CurrentMirrorStart();
    int32_t level = OpenLevel();
    m_kind = child.GetKind();
    run();
    CloseLeftovers(level, child);
    // Made here on the worker, so that the page's check does not have to fold the text or index
    // the mirror again.
    if (HasGlobalPrefs() && HasPhraseLists(GetGlobalPrefs()))
        m_foldedText = FoldedPageText(m_dom.DocumentElement());
    if (const RuleRunnerOptions& options = GetRuleRunnerOptions(); options.nameCheck || options.answerFromIndex) {
        m_mirrorNames = std::make_unique<CModelNames>();
        m_mirrorNames->CollectMirror(m_dom.Document());
    }
}

bool CValidator::CanTakeAheadModel(const CValidator& ahead) const
{
    const CValidator& root = GetRoot();
    // The model stands in only when nothing differs: no other child, nothing raised or pending, a
    // normal parse state, the same kind and the same starting depth, budget, count and position.
    return !IsRoot() && ahead.m_aheadMode && !ahead.m_aheadSpoilt && root.m_nesting == 1 &&
           root.m_inlinePages.empty() && root.m_pendingIssues.empty() && root.m_pendingText.empty() &&
           root.m_parseState == ParseNormal && !root.m_modelFull && !root.m_positionsFrozen &&
           root.m_kind == ahead.m_kind && CurrentMirrorStart() == ahead.m_aheadStart;
}

void CValidator::TakeAheadModel(CValidator& ahead, CValidator& checker)
{
    CValidator& root = GetRoot();
    root.m_textAnalysis = std::move(ahead.m_textAnalysis);
    root.m_dom = std::move(ahead.m_dom);
    root.m_current = ahead.m_current;
    root.m_pendingText = std::move(ahead.m_pendingText);
    root.m_depth = ahead.m_depth;
    root.m_currentLine = ahead.m_currentLine;
    root.m_currentColumn = ahead.m_currentColumn;
    root.m_parseState = ahead.m_parseState;
    root.m_positionsFrozen = ahead.m_positionsFrozen;
    root.m_skippedDepth = ahead.m_skippedDepth;
    root.m_elementCount = ahead.m_elementCount;
    root.m_modelFull = ahead.m_modelFull;
    root.m_parseLimit = std::move(ahead.m_parseLimit);
    root.m_inlineElements = std::move(ahead.m_inlineElements);
    // The root's index and meta texts belong to the model being replaced; they are rebuilt on
    // demand.
    root.m_modelNames.reset();
    root.m_metaTexts.reset();
    root.m_loggedSkip = ahead.m_loggedSkip;
    root.m_loggedName = ahead.m_loggedName;
    root.m_foldedText = std::move(ahead.m_foldedText);
    root.m_mirrorNames = std::move(ahead.m_mirrorNames);
    // The records are moved out first; each replay goes through the root as the mirroring would
    // have.
    std::vector<AheadRecord> records = std::move(ahead.m_aheadRecords);
    for (AheadRecord& record : records) {
        switch (record.kind) {
        case AheadRecord::Issue:
            // The rule is found now, with the page's own checker, and judged at this turn.
            root.RaiseFound(record.find(checker), std::move(record.issue), record.pageLine, record.column,
                            record.effect);
            break;
        case AheadRecord::Link: {
            const CLink* entered = nullptr;
            root.EnterLink(record.url, record.linkType, record.pageLine, record.column, record.expectedMimeType,
                           entered);
            break;
        }
        case AheadRecord::ClearIssues:
            // A clear made while mirroring drops the issues replayed before it.
            root.m_pendingIssues.clear();
            break;
        }
    }
}

bool CValidator::IsInlineResourceElement(XmlNode element) const
{
    return m_root->m_inlineElements.count(element.get()) != 0;
}

void CValidator::CheckPage(CPage& page)
{
    m_page = &page;
    RemovePreviousIssues(page);
    ParsePage(page);
    // Pages that fail the full-check test still get the rules that ignore the limits.
    CheckRules(IsFullCheck(page) ? RuleMode::Full : RuleMode::IgnoreLimitsOnly);
}

bool CValidator::IsFullCheck(const CPage& page)
{
    bool success = ::IsStatusOk(page.GetStatus());
    // A failed page always gets every rule.
    if (!success)
        return true;
    // With a depth limit of 3, depth 5 gives 4 and is cut; depth 4 gives 3 and passes.
    if (static_cast<int64_t>(page.GetDepth()) - 1 > GetWeb().GetDepthLimit())
        return false;
    std::string_view expected = page.GetExpectedMimeType().view();
    if (expected.empty() || expected == "*/*")
        return true;
    std::string_view expectedKind = GetKindFromMimeType(expected);
    // For example, announced "text/css" but answered "text/html" gives "css" against "html": not a
    // full check.
    return expectedKind == "html" || expectedKind == GetKindFromMimeType(page.GetContentType().view());
}

void CValidator::ParsePage(CPage& page)
{
    CWebTimerScope timer(GetWeb().GetTimer(TimerParseValidator));
    m_page = &page;
    NewModel();
    OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    CBrowserControl* browser = GetBrowser();
    ParseMimeType(browser != nullptr ? browser->GetPageFileName(page) : std::string(), page.GetMimeType().view());
    AddPageProperties(m_dom.DocumentElement());
    CloseElement();
    // After "doc" closes, the document node is current again.
    m_current = m_dom.Document();
}

void CValidator::NewModel()
{
    CValidator& root = GetRoot();
    root.m_dom.Create();
    root.m_dom.SetPreserveWhiteSpace(true);
    root.m_current = root.m_dom.Document();
    root.m_pendingText.clear();
    root.m_depth = 0;
    root.m_skippedDepth = 0;
    root.m_inlineElements.clear();
    root.m_modelNames.reset();
    root.m_mirrorNames.reset();
    root.m_metaTexts.reset();
    root.m_foldedText.reset();
    int32_t budget = HasGlobalPrefs() ? GetGlobalPrefs().maxModelElements.Get() : 0;
    // No settings, or a bound of zero or less, means no bound.
    root.m_elementBudget = budget > 0 ? budget : 0;
    root.m_elementCount = 0;
    root.m_modelFull = false;
    root.m_parseLimit.clear();
}

void CValidator::BuildPlainModel(CPage& page)
{
    m_page = &page;
    NewModel();
    OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    AddPageProperties(m_dom.DocumentElement());
    CloseElement();
    m_current = m_dom.Document();
}

void CValidator::AdoptModel(CPage& page, CXmlDoc model)
{
    m_page = &page;
    NewModel();
    // NewModel has reset the mirroring state; the given document then replaces the empty one it
    // made.
    m_dom = std::move(model);
    m_current = m_dom.Document();
}

