// CValidator: roots and children, the page check and the running of child checkers.
#include "checking/Validator.h"

#include <cinttypes>

#include "checking/RuleQueries.h"
#include "crawl/BrowserControl.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"

CValidator::CValidator() : m_root(this) {}

CValidator::CValidator(CValidator& creator) : m_root(&creator.GetRoot())
{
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
        m_kind = GetKindFromMimeType(mimeType);
        return;
    }
    CValidator& root = GetRoot();
    int32_t level = OpenLevel();
    if (IsRoot())
        m_kind = child->GetKind();
    const CPage* page = root.m_page;
    if (page != nullptr && static_cast<int64_t>(page->GetOutgoingLinks().size()) > GetGlobalPrefs().limitLinksOut) {
        root.m_parseState = ParseTooManyLinks;
        return;
    }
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
    int32_t left = OpenLevel() - level;
    if (left <= 0)
        return;
    LogPrintf(LOG_ERRORS, "CValidator: the %s checker left %d element(s) open\n", checker.GetKind().c_str(),
              static_cast<int>(left));
    while (OpenLevel() > level) {
        int32_t before = OpenLevel();
        CloseElement();
        if (OpenLevel() == before)
            break;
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
    CheckRules(IsFullCheck(page) ? RuleMode::Full : RuleMode::IgnoreLimitsOnly);
}

bool CValidator::IsFullCheck(const CPage& page)
{
    bool success = ::IsStatusOk(page.GetStatus());
    if (!success)
        return true;
    if (static_cast<int64_t>(page.GetDepth()) - 1 > GetWeb().GetDepthLimit())
        return false;
    std::string_view expected = page.GetExpectedMimeType().view();
    if (expected.empty() || expected == "*/*")
        return true;
    std::string_view expectedKind = GetKindFromMimeType(expected);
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
    root.m_metaTexts.reset();
    int32_t budget = HasGlobalPrefs() ? GetGlobalPrefs().maxModelElements.Get() : 0;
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
    m_dom = std::move(model);
    m_current = m_dom.Document();
}

