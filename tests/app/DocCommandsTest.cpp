// The document commands' pure decisions: the enable rules over snapshots, the scheme a typed
// address gets, the name Save As offers and the Export dialog's filter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DocCommands.h"
#include "foundation/RunState.h"
#include "platform/Url.h"

namespace {

using Rule = std::optional<CommandState> (*)(const UiSnapshot&);

// A rule that gives no state counts as disabled, the same as one whose state is off.
bool Enabled(Rule rule, const UiSnapshot& snapshot)
{
    std::optional<CommandState> state = rule(snapshot);
    return state && state->enabled;
}

// Idle, a map from a check shown (scope 4), every seam installed and the publish menu on.
UiSnapshot CheckedSnapshot()
{
    // Each case below changes only the facts it is about from this base, so a failing row points
    // at those facts.
    UiSnapshot s;
    s.runState = kRunIdle;
    s.hasMap = true;
    s.currentMap = true;
    s.crawlScope = 4;
    s.hasLocation = true;
    s.showPublishMenu = true;
    s.sitePropertiesSheet = true;
    s.rulesDialog = true;
    s.scheduler = true;
    return s;
}

struct NamedRule {
    const char* name;
    Rule rule;
};

// The names only label failure messages. The list lets the outside-idle test try every rule
// against every non-idle state.
const NamedRule kEveryRule[] = {
    {"start", RuleDocStartCheck},         {"checkPage", RuleDocCheckPage}, {"recheck", RuleDocRecheckPage},
    {"rules", RuleDocChooseRules},        {"update", RuleDocUpdate},       {"save", RuleDocSave},
    {"publish", RuleDocPublish},          {"schedule", RuleDocScheduleUpdate},
    {"viewSchedule", RuleDocViewSchedule}, {"properties", RuleDocProperties}, {"find", RuleDocFindPage},
};

TEST(DocCommandRules, EveryCommandIsOffOutsideIdle)
{
    // sourceViewShown and addressKnownPage are set so that even Recheck, which this snapshot
    // enables when idle, must be turned off by the run state alone.
    for (int state : {kRunStarting, kRunChecking, kRunStopping, kRunExiting, kRunModal}) {
        UiSnapshot s = CheckedSnapshot();
        s.sourceViewShown = true;
        s.addressKnownPage = true;
        s.runState = state;
        for (const NamedRule& rule : kEveryRule) {
            EXPECT_FALSE(Enabled(rule.rule, s)) << rule.name << " in state " << state;
            // Scope 2, where Update is on when idle, is tried too. The scope goes back to 4 before
            // the next rule so each rule starts from the same snapshot.
            s.crawlScope = 2;
            EXPECT_FALSE(Enabled(rule.rule, s)) << rule.name << " in state " << state;
            s.crawlScope = 4;
        }
    }
}

TEST(DocCommandRules, EachRuleByItsFacts)
{
    struct Case {
        const char* what;
        std::function<void(UiSnapshot&)> change;
        Rule rule;
        bool enabled;
    };
    // Every row starts from a fresh CheckedSnapshot, so no change carries over from one row to the
    // next.
    const std::vector<Case> cases = {
        {"New with a location", [](UiSnapshot&) {}, RuleDocStartCheck, true},
        {"New without a location", [](UiSnapshot& s) { s.hasLocation = false; }, RuleDocStartCheck, false},
        {"Check Page with a page shown", [](UiSnapshot&) {}, RuleDocCheckPage, true},
        {"Check Page with the map shown", [](UiSnapshot& s) { s.mapShown = true; }, RuleDocCheckPage, false},
        {"Check Page without a location", [](UiSnapshot& s) { s.hasLocation = false; }, RuleDocCheckPage, false},
        {"Update at scope 2", [](UiSnapshot& s) { s.crawlScope = 2; }, RuleDocUpdate, true},
        {"Update at scope 4", [](UiSnapshot&) {}, RuleDocUpdate, false},
        {"Update without a current map", [](UiSnapshot& s) { s.crawlScope = 2; s.currentMap = false; }, RuleDocUpdate,
         false},
        {"Save after a check", [](UiSnapshot&) {}, RuleDocSave, true},
        {"Save at scope 0", [](UiSnapshot& s) { s.crawlScope = 0; }, RuleDocSave, false},
        {"Save without a map", [](UiSnapshot& s) { s.hasMap = false; }, RuleDocSave, false},
        {"Save without a current map", [](UiSnapshot& s) { s.currentMap = false; }, RuleDocSave, false},
        {"Publish", [](UiSnapshot&) {}, RuleDocPublish, true},
        {"Publish hidden", [](UiSnapshot& s) { s.showPublishMenu = false; }, RuleDocPublish, false},
        {"Publish at scope 0", [](UiSnapshot& s) { s.crawlScope = 0; }, RuleDocPublish, false},
        {"Schedule Update", [](UiSnapshot&) {}, RuleDocScheduleUpdate, true},
        {"Schedule Update without a map", [](UiSnapshot& s) { s.hasMap = false; }, RuleDocScheduleUpdate, false},
        {"Schedule Update without a scheduler", [](UiSnapshot& s) { s.scheduler = false; }, RuleDocScheduleUpdate,
         false},
        {"View Schedule without a map", [](UiSnapshot& s) { s.hasMap = false; s.crawlScope = 0; },
         RuleDocViewSchedule, true},
        {"View Schedule without a scheduler", [](UiSnapshot& s) { s.scheduler = false; }, RuleDocViewSchedule, false},
        {"Properties", [](UiSnapshot&) {}, RuleDocProperties, true},
        {"Properties without the sheet", [](UiSnapshot& s) { s.sitePropertiesSheet = false; }, RuleDocProperties,
         false},
        {"Properties at scope 0", [](UiSnapshot& s) { s.crawlScope = 0; }, RuleDocProperties, false},
        {"Choose Rules without a map", [](UiSnapshot& s) { s.hasMap = false; }, RuleDocChooseRules, true},
        {"Choose Rules without the dialog", [](UiSnapshot& s) { s.rulesDialog = false; }, RuleDocChooseRules, false},
        {"Find Page", [](UiSnapshot& s) { s.currentMap = false; s.crawlScope = 0; }, RuleDocFindPage, true},
        {"Find Page without a map", [](UiSnapshot& s) { s.hasMap = false; }, RuleDocFindPage, false},
        {"Recheck a known page's source", [](UiSnapshot& s) { s.sourceViewShown = true; s.addressKnownPage = true; },
         RuleDocRecheckPage, true},
        {"Recheck outside a source view", [](UiSnapshot& s) { s.addressKnownPage = true; }, RuleDocRecheckPage, false},
        {"Recheck an unknown page", [](UiSnapshot& s) { s.sourceViewShown = true; }, RuleDocRecheckPage, false},
        {"Recheck after a map crawl",
         [](UiSnapshot& s) {
             // Scope 2 turns Recheck off even for a known page shown in the source view.
             s.sourceViewShown = true;
             s.addressKnownPage = true;
             s.crawlScope = 2;
         },
         RuleDocRecheckPage, false},
        {"Recheck without a current map",
         [](UiSnapshot& s) {
             // Without a current map Recheck is off, although the other two facts hold.
             s.sourceViewShown = true;
             s.addressKnownPage = true;
             s.currentMap = false;
         },
         RuleDocRecheckPage, false},
    };
    for (const Case& c : cases) {
        UiSnapshot s = CheckedSnapshot();
        c.change(s);
        EXPECT_EQ(Enabled(c.rule, s), c.enabled) << c.what;
    }
}

TEST(DocCommands, DefaultScheme)
{
    const std::string longText = "www.example.org/" + std::string(2100, 'a');
    const struct {
        std::string typed;
        std::string applied;
    } cases[] = {
        {"https://x", "https://x"},
        {"mailto:a@b", "mailto:a@b"},
        {"javascript:x", "javascript:x"},
        {"file:///tmp/a.htm", "file:///tmp/a.htm"},
        {"/home/u/a b.htm", CreateFileUrl("/home/u/a b.htm")},
        {"/home/u/a#1.htm", CreateFileUrl("/home/u/a#1.htm")},
        {"www.a.b", "http://www.a.b"},
        {"WWW.a.b/x", "http://WWW.a.b/x"},
        {"ftp.a.b", "ftp://ftp.a.b"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"a.b/c", "http://a.b/c"},
        {"", ""},
        {longText, longText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyDefaultScheme(c.typed), c.applied) << c.typed.substr(0, 40);
}

TEST(DocCommands, SaveAsNames)
{
    // By the rows: control characters are dropped and each of / : * ? " < | > becomes a space.
    // Runs of spaces stay, but the ends are trimmed, and ".org" goes as an extension would. A
    // document path wins over the title, giving its stem with ":" made a space.
    const struct {
        std::string title;
        std::string path;
        std::string name;
    } cases[] = {
        {"  A/B:C*? \x01 ", "", "A B C"},
        {"Tab\there \"quoted\" <a|b>", "", "Tabhere  quoted   a b"},
        {"Welcome to example.org", "", "Welcome to example"},
        {"", "/d/site.qchk", "site"},
        {"ignored title", "/d/my:site.v2.qchk", "my site.v2"},
        {"", "", ""},
        {"\x01\x02", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultSaveName(c.title, c.path), c.name) << c.title << " " << c.path;
    // A 300-byte title is cut where every file system takes it, never inside a character.
    std::string title;
    // 150 two-byte characters make a 300-byte title. The name must come out at 198 to 200 bytes
    // and even, so no "é" is split.
    for (int i = 0; i < 150; ++i)
        title += "\xc3\xa9"; // é
    const std::string name = DefaultSaveName(title, "");
    EXPECT_LE(name.size(), 200u);
    EXPECT_GE(name.size(), 198u);
    EXPECT_EQ(name.size() % 2, 0u);
}

TEST(DocCommands, ExportFilter)
{
    // After the fixed HTML entry, each template gives "name (*.ext)|*.ext" from its first two
    // dot-separated parts. The list always ends with "||".
    EXPECT_EQ(ExportFilter({"Issues.csv.xsl", "Links.xml.xsl"}),
              "HTML (*.htm)|*.htm*|Issues (*.csv)|*.csv|Links (*.xml)|*.xml||");
    EXPECT_EQ(ExportFilter({}), "HTML (*.htm)|*.htm*||");
    // The name is the text before the first dot, the extension the text up to the second.
    EXPECT_EQ(ExportFilter({"x.xsl", "a.b.c.xsl"}), "HTML (*.htm)|*.htm*|x (*.xsl)|*.xsl|a (*.b)|*.b||");
}

} // namespace
