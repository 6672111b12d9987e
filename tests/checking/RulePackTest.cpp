// The rule packer: merging fixture sources into a file the program loads whole, the same bytes
// on every run, the sources it refuses with their file and line, and the command itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "RulePack.h"
#include "RuleTestSupport.h"
#include "checking/RuleFile.h"
#include "foundation/XmlXPath.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace rule_test;

namespace {

// Packer tests. Each has its own temporary directory for sources, outputs and the command's
// captured streams.
class RulePackTest : public RuleBaseTest {
protected:
    // Writes into the temporary directory and returns the file's path, which the checks then look
    // for in error texts.
    std::string Write(const std::string& name, const std::string& text) { return m_dir.Write(name, text); }

    // Runs the packer command; its exit status.
    int RunTool(const std::string& arguments)
    {
        // Standard output goes to out.txt and standard error to err.txt in the temporary
        // directory, where the checks read them. Arguments are passed to the shell unquoted.
        std::string command =
            std::string(QV_RULEPACK_TOOL) + " " + arguments + " >" + (m_dir / "out.txt") + " 2>" + (m_dir / "err.txt");
        int status = std::system(command.c_str());
        // A run that did not exit normally returns -1, which matches none of the expected codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Shared by every step of a test. TheCommand counts its entries, so every file written here
    // matters.
    TempDir m_dir;
};

TEST_F(RulePackTest, FixtureSourcesLoadWithEveryRule)
{
    // Given out of order: files are taken in byte order of their names.
    RulePackResult packed =
        MergeRuleSources("3.0.0001", {FixturePath("extra.rules.xml"), FixturePath("base.rules.xml")});
    // packed.error is printed if the merge fails.
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_EQ(packed.ruleCount, 6u);
    // Given the byte order of the file names, these two ids must appear in this order in the
    // merged text.
    EXPECT_LT(packed.merged.find("AccImageAlt"), packed.merged.find("UseHeadings"));
    // The merged text carries no entity declarations, so the packed file stands on its own.
    EXPECT_EQ(packed.merged.find("<!ENTITY"), std::string::npos);
    EXPECT_NE(packed.merged.find("The page has no heading (h1|h2|h3)."), std::string::npos);

    // WritePacked puts the merged text where LoadCurrentRuleSet reads it. The version comes from
    // the MergeRuleSources argument.
    WritePacked(packed.merged);
    ASSERT_TRUE(Rules().LoadCurrentRuleSet());
    EXPECT_EQ(Rules().GetRuleSetVersion(), "3.0.0001");
    EXPECT_EQ(Rules().GetRuleCount(), 6u);
    EXPECT_EQ(Rules().FindRule("UseDisabled"), nullptr);
    EXPECT_EQ(Rule("UseHeadings").want, WantAllPages);
    EXPECT_EQ(Rules().GetParseLinks().size(), 2u);
    EXPECT_EQ(Rules().GetStatsRules().size(), 2u);

    // Nothing to pack is an empty rule set, which loads.
    RulePackResult empty = MergeRuleSources("0", {});
    ASSERT_TRUE(empty.ok) << empty.error;
    WritePacked(empty.merged);
    EXPECT_TRUE(Rules().LoadCurrentRuleSet());
    EXPECT_EQ(Rules().GetRuleCount(), 0u);
    EXPECT_TRUE(m_reports.empty());
}

// Each case writes one source that the merge must refuse. The error must contain the path followed
// by where, and also why.
TEST_F(RulePackTest, SourcesItRefuses)
{
    const std::string categories = "<rules>\n" + Category("C", "K") + "\n";
    // Each rule ends with a newline, so a second rule starts one line lower; 'id used twice'
    // expects ':4:'.
    auto rule = [](const std::string& body) { return "<rule ruleid='R'>" + body + "<usedby category='C'/></rule>\n"; };
    struct Case {
        const char* name;
        std::string text;
        const char* where; // "file:line:"
        const char* why;
    };
    // In the 'does not parse' case, where holds the reason suffix and why the parser's position.
    // In 'no rules element', why is empty, which every error text contains.
    const Case cases[] = {
        {"does not parse", "<rules>\n<rule>\n</rules>\n", ": does not parse", "line 3"},
        {"no rules element", "<ruleset/>", ": has no rules element", ""},
        {"no ruleid", categories + "<rule><usedby category='C'/></rule></rules>", ":3:", "without a ruleid"},
        {"no usedby", categories + "<rule ruleid='R'/></rules>", ":3:", "has no usedby"},
        {"id used twice", categories + rule("") + rule("") + "</rules>", ":4:", "used twice; first in"},
        {"undefined category", categories + "<rule ruleid='R'><usedby category='D'/></rule></rules>",
         ":3:", "no category element"},
        {"category without class", "<rules>\n\n<category categoryid='C'/></rules>", ":3:", "has no class"},
        {"link type 12", categories + "<parselink link-type='12'/></rules>", ":3:", "not one of 0 to 11"},
        {"link type -1", categories + "<parselink link-type='-1'/></rules>", ":3:", "not one of 0 to 11"},
        {"bad predicate", categories + rule("<predicate>//p[</predicate>") + "</rules>",
         ":3:", "the predicate \"//p[\" does not compile"},
        {"a boolean predicate", categories + rule("<predicate>count(//p) &gt; 0</predicate>") + "</rules>",
         ":3:", "gives no node-set"},
        {"bad detail expression", categories + rule("<detail>ok {//a} bad {//p[}</detail>") + "</rules>",
         ":3:", "the detail expression \"//p[\" does not compile"},
        {"bad node path", categories + "<statsrule ruleid='S'><node-path>//[</node-path></statsrule></rules>",
         ":3:", "the node path"},
        {"missing value expression", categories + "<parselink><node-path>//a</node-path></parselink></rules>",
         ":3:", "the value expression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses one file name, overwriting the previous case's text.
        std::string path = Write("case.rules.xml", c.text);
        RulePackResult packed = MergeRuleSources("1", {path});
        EXPECT_FALSE(packed.ok);
        EXPECT_NE(packed.error.find(path + c.where), std::string::npos) << packed.error;
        EXPECT_NE(packed.error.find(c.why), std::string::npos) << packed.error;
    }

    // Predicates and details are checked as the runner formats them.
    std::string fine = Write("fine.rules.xml", categories +
                                                   rule("<predicate>//p[%d]</predicate><detail>{'%%'} "
                                                        "{#//a[%d]/@href}</detail>") +
                                                   "</rules>");
    // Placeholders such as %d and %% in the predicate and detail must not cause a refusal.
    EXPECT_TRUE(MergeRuleSources("1", {fine}).ok);

    // An id used in two files names both.
    RulePackResult twice = MergeRuleSources("1", {FixturePath("a.rules.xml"), FixturePath("b.rules.xml")});
    EXPECT_FALSE(twice.ok);
    EXPECT_NE(twice.error.find(FixturePath("b.rules.xml") + ":4: the rule id \"Shared\" is used twice; first in " +
                               FixturePath("a.rules.xml") + " line 4"),
              std::string::npos)
        << twice.error;
}

// Covers the packer command: packing with a merged copy, unpacking, identical bytes on a repeat,
// refusal without touching the earlier output, and usage errors.
TEST_F(RulePackTest, TheCommand)
{
    const std::string sources = FixturePath("base.rules.xml") + " " + FixturePath("extra.rules.xml");
    std::string out = m_dir / "current.ruleset";
    std::string merged = m_dir / "merged.xml";
    // If packing fails, err.txt is printed.
    ASSERT_EQ(RunTool("--version 3.0.0001 --out " + out + " --merged " + merged + " " + sources), 0)
        << ReadFileBytes(m_dir / "err.txt");
    std::string first = ReadFileBytes(out);
    // --unpack writes the merged XML to standard output, which must equal the file that --merged
    // wrote.
    ASSERT_EQ(RunTool("--unpack " + out), 0);
    EXPECT_EQ(ReadFileBytes(m_dir / "out.txt"), ReadFileBytes(merged));
    // The packed file must begin with a fixed 12-byte header, including its two trailing zero
    // bytes. The length argument is needed because a plain literal would end at the first zero.
    EXPECT_EQ(first.substr(0, 12), std::string("KRUL ROT13\0\0", 12));

    // The same bytes on every run.
    ASSERT_EQ(RunTool("--version 3.0.0001 --out " + out + " " + sources), 0);
    EXPECT_EQ(ReadFileBytes(out), first);

    // A refused source leaves the earlier output as it was.
    std::string bad = Write("bad.rules.xml", "<rules><rule ruleid='X'/></rules>");
    // Exit code 1 means a refused source. The version also differs, so an unchanged output shows
    // nothing was written.
    EXPECT_EQ(RunTool("--version 2 --out " + out + " " + sources + " " + bad), 1);
    EXPECT_NE(ReadFileBytes(m_dir / "err.txt").find(bad + ":1: the rule \"X\" has no usedby"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(out), first);
    // The five entries are current.ruleset, merged.xml, out.txt, err.txt and bad.rules.xml. Any
    // leftover temporary file would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()), {}), 5)
        << "no temporary file is left behind";

    // Unpacking a source that is not packed gives 1. Missing sources, or sources given with
    // --unpack, give 2.
    EXPECT_EQ(RunTool("--unpack " + bad), 1);
    EXPECT_EQ(RunTool("--out " + out), 2);
    EXPECT_EQ(RunTool("--unpack " + out + " " + sources), 2);
}

// The installed ruleset must equal what packing the source folder gives under the installed file's
// own version.
TEST_F(RulePackTest, TheBuildPacksTheRuleSources)
{
    std::string text;
    ASSERT_EQ(ReadRuleFileText(std::string(QV_BUILD_INSTALL_FOLDER) + "Rules/current.ruleset", text),
              RuleFileError::None);
    std::vector<std::string> sources;
    std::error_code ec;
    // With an error code, a missing folder yields no entries instead of throwing. The merge then
    // gets an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/data/Rules/source", ec))
        if (entry.path().string().ends_with(".rules.xml"))
            sources.push_back(entry.path().string());
    CXmlDoc doc = LoadText(text, XmlSourceKind::Outside);
    // The version is read from /ruleset/@version of the installed file, so the comparison tests
    // the rule content.
    RulePackResult packed = MergeRuleSources(GetNodeText("/ruleset/@version", doc.Document()), sources);
    ASSERT_TRUE(packed.ok) << packed.error;
    EXPECT_EQ(text, packed.merged);
}

} // namespace
