// The rule base of the runner's tests and benchmarks.
#include "RunnerRules.h"

#include "checking/RuleSet.h"
#include "foundation/Prefs.h"

bool LoadRunnerRules(const std::string& installFolder, const std::string& testDataDir)
{
    CPrefs& prefs = GetGlobalPrefs();
    prefs.seoKeywordList.SetItems({"quality", "support", "delivery team"});
    prefs.errorKeywordList.SetItems({"not found", "free"});
    prefs.ruleFile = installFolder + "Rules/current.ruleset";
    prefs.rulesFolder = installFolder + "Rules/";
    CRuleSet& rules = GetRuleSet();
    // Clear before Init, so rules of an earlier load in the process do not stay.
    rules.Clear();
    rules.Init();
    bool shipped = rules.GetRuleCount() != 0;
    // The shipped base had no rules, so the rules are cleared again and loaded from the test data
    // folder; ruleFile still names the install folder.
    if (!shipped) {
        rules.Clear();
        prefs.rulesFolder = testDataDir + "/runner/";
        rules.Init();
    }
    rules.ResetRules(false);
    return shipped;
}
