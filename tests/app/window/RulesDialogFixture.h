// What the rule options dialog's tests share: settings of their own with the build tree's
// templates, and a small rule base in the process's rule set (accessibility with two guidelines,
// SEO, the two rules with values, a rule ignored for this check and one ignored always).
#pragma once

#include <memory>
#include <string>

#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "support/SettingsSandbox.h"

namespace rules_dialog_test {

class SmallRuleBase {
public:
    SmallRuleBase()
    {
        SetRunState(kRunIdle);
        CreateGlobalPrefs();
        CPrefs& prefs = GetGlobalPrefs();
        prefs.saveAtEnd = false;
        prefs.reportTemplatesFolder = std::string(QV_BUILD_INSTALL_FOLDER) + "Templates/Reports/";
        prefs.seoKeywordList.SetItems({"alpha", "beta"});
        prefs.errorKeywordList.SetItems({"oops"});
        prefs.maxPageWeight = 1500;
        CRuleSet& rules = GetRuleSet();
        rules.Clear();
        CRuleClass& acc = rules.GetRuleClass("ACC");
        acc.GetCategory("ACC-WCAG21");
        acc.GetCategory("ACC-WCAG22").state = 2;
        rules.GetRuleClass("SEO").GetCategory("SEO-Titles");
        for (const char* id : {"ErrKeyword", "ErrPageWeight", "Quiet", "Silenced", "Plain"})
            rules.EnterRule(std::make_unique<CRule>(id)).className = "SEO";
        rules.FindRule("Quiet")->SetIgnoreState(1);
        rules.FindRule("Silenced")->SetIgnoreState(2);
    }
    ~SmallRuleBase()
    {
        GetRuleSet().Clear();
        DestroyGlobalPrefs();
        SetRunState(kRunIdle);
    }
    SmallRuleBase(const SmallRuleBase&) = delete;
    SmallRuleBase& operator=(const SmallRuleBase&) = delete;

private:
    SettingsSandbox m_sandbox;
};

} // namespace rules_dialog_test
