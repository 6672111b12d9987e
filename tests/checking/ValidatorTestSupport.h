// The checking tests' fixture: the site model under test (ModelTest with its fake browser), the
// page check installed behind the model's seam, the mirroring test checker for "text/html", and
// helpers to reach into models.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "MirrorChecker.h"
#include "ModelDump.h"
#include "ModelTestSupport.h"
#include "checking/CheckerRegistry.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "checking/Validator.h"
#include "foundation/Error.h"
#include "foundation/XmlXPath.h"

namespace checking_test {

class ValidatorTest : public model_test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        InstallCheckerHooks();
    }
    void TearDown() override
    {
        GetRuleSet().Clear();
        ModelTest::TearDown();
    }

    // A rule of the process's rule base in class "ACC", category "ACC-1" (on, limit 6), with one
    // reference of the priority.
    static CRule& MakeRule(const std::string& id, uint16_t want = WantPage, int16_t priority = 2)
    {
        auto rule = std::make_unique<CRule>(id);
        rule->want = want;
        rule->className = "ACC";
        rule->certainty = 80;
        auto reference = std::make_unique<CRuleCategoryRef>();
        reference->priority = priority;
        reference->categoryId = "ACC-1";
        reference->reference = "http://guide.test/";
        reference->categoryName = "Guideline one";
        reference->bookmark = "sect1";
        rule->categoryRefs.push_back(std::move(reference));
        GetRuleSet().GetRuleClass("ACC").GetCategory("ACC-1");
        return GetRuleSet().EnterRule(std::move(rule));
    }
    // An issue of the rule at the positions; concerned: the link of the page that placed it.
    static CIssue IssueOf(CRule* rule, std::vector<IssuePosition> positions = {}, CLink* concerned = nullptr)
    {
        CIssue issue;
        issue.rule = rule;
        issue.positions = std::move(positions);
        issue.concernedLink = concerned;
        return issue;
    }
    // The site model raises named issues the way the rule runner does: a rule of the rule base
    // counts the call, and the page's issue of that rule gets the position.
    void RaiseNamedIssuesOnPages()
    {
        CheckingHooks hooks = GetCheckingHooks();
        hooks.addPageIssue = [](std::string_view ruleId, CPage& page, int32_t line, int32_t column) {
            CRule* rule = GetRuleSet().FindRule(ruleId);
            if (rule == nullptr)
                return;
            ++rule->pageCount;
            for (CIssue& issue : page.GetIssues()) {
                if (issue.rule == rule) {
                    issue.positions.push_back({line, column});
                    return;
                }
            }
            page.GetIssues().push_back(IssueOf(rule, {{line, column}}));
        };
        SetCheckingHooks(std::move(hooks));
    }

    // The page's download file (as the installed browser object names it) holds text.
    static void WriteDownload(const CPage& page, std::string_view text)
    {
        std::ofstream(GetBrowser()->GetPageFileName(page), std::ios::binary) << text;
    }
    // A fetched HTML page of the main site of a check: status 200, "text/html".
    CPage* CheckedStart(const std::string& url)
    {
        CPage* page = Start(url, ScopeCheck, TraverseFull);
        if (page != nullptr) {
            page->GetHeaders().status = HttpOk;
            page->GetHeaders().SetContentType("text/html");
        }
        return page;
    }

    // The nodes an XPath selects in the root's model.
    static std::vector<XmlNode> Select(const CValidator& root, std::string_view xpath)
    {
        return root.GetModel().SelectNodes(xpath);
    }
    static std::string Attr(XmlNode node, std::string_view name) { return GetAttr(node, name).value_or("<none>"); }

    ScopedMirrorChecker m_mirror;
    ScopedMirrorOptions m_mirrorOptions;
};

// Whether f throws a CError of class E; the error is freed either way.
template <class E, class F> bool ThrowsError(F&& f)
{
    try {
        f();
    } catch (CError* e) {
        CErrorHolder held(e);
        return dynamic_cast<E*>(e) != nullptr;
    }
    return false;
}

// An XHTML document around body content.
inline std::string Xhtml(std::string_view body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<body>\n" +
           std::string(body) + "\n</body>\n</html>\n";
}

} // namespace checking_test
