// The rule base under test: sandboxed settings with the global settings object and an idle run
// state, the process's rule set emptied before and after each test, the error reports shown, and
// rule files packed with the rule packer's library.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checking/RuleSet.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/XmlDoc.h"
#include "support/SettingsSandbox.h"

namespace rule_test {

// A file of tests/data/rulebase.
std::string FixturePath(std::string_view name);

// A rule document holding content in its rules element.
std::string RuleDocument(std::string_view content, std::string_view version = "1");

// A category element of that id, name and class.
std::string Category(std::string_view id, std::string_view className, std::string_view name = "Name");

// A document parsed from text.
CXmlDoc LoadText(std::string_view text, XmlSourceKind kind = XmlSourceKind::Own);

class RuleBaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CPrefs& Prefs() { return GetGlobalPrefs(); }
    CRuleSet& Rules() { return GetRuleSet(); }
    CRule& Rule(std::string_view id);

    // Writes text packed as a rule file, by default as the install folder's current.ruleset;
    // returns the path.
    std::string WritePacked(std::string_view text, std::string path = {});
    // Packs fixture sources (names in tests/data/rulebase) as the install folder's
    // current.ruleset.
    void PackFixtures(const std::vector<std::string>& names, std::string_view version = "1");
    // A check of url with its settings and its start page (set up, nothing visited), in the
    // process web, which is made when missing.
    CPage& StartCheck(const std::string& url);
    // A page of the check found through a link on page.
    CPage& AddPage(CPage& from, const std::string& url);
    // Writes a file into the install folder's Rules/; returns its path.
    std::string WriteRulesFile(std::string_view name, std::string_view text);

    SettingsSandbox m_sandbox;
    CRunState m_runState;
    std::unique_ptr<CScopedRunState> m_installedRunState;
    // The texts of the errors reported, in order.
    std::vector<std::string> m_reports;
};

} // namespace rule_test
