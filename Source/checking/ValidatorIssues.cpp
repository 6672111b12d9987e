// Issues in the page check: what checkers raise while parsing, what a new check of a page
// removes, and their mirror in the page model. (Interim: the rule facts arrive with the rule
// base.)
#include "checking/Validator.h"
#include "crawl/Page.h"

void CValidator::AddIssue(const CIssue& issue, int32_t line, int32_t column)
{
    CValidator& root = GetRoot();
    if (root.m_page != nullptr)
        root.m_page->SetStatus(HttpMarkupErrors);
    IssuePosition position{PageLine(line), column};
    auto [held, added] = root.m_pendingIssues.try_emplace(std::to_string(reinterpret_cast<uintptr_t>(issue.rule)), issue);
    held->second.positions.push_back(position);
}

void CValidator::RemovePreviousIssues(CPage&) {}

void CValidator::MovePendingIssues()
{
    for (auto& [id, issue] : m_pendingIssues)
        m_page->GetIssues().push_back(std::move(issue));
    m_pendingIssues.clear();
}

void CValidator::AddIssuesElement() {}

int32_t CountPrioritisedIssues(const CPage&)
{
    return 0;
}
