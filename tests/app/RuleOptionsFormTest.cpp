// The rule options form applied to a settings document, and the page the shipped template makes
// of a settings document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/RuleOptionsForm.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "foundation/XmlXPath.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

// Two accessibility categories (the second off), keywords, a category whose name needs quoting,
// a rule ignored for this check and the two rules with values.
const char* const kSettings =
    "<prefs><classes><class name='ACC' state='0' ><category name='ACC-WCAG21' state='0' maxpriority='6' />"
    "<category name='ACC-WCAG22' state='2' maxpriority='6' /></class>"
    "<class name='Q' state='0' ><category name=\"a'b&quot;c\" state='0' maxpriority='6' /></class>"
    "<class name='SEO' state='0' ><keywords>old</keywords><category name='SEO-Titles' state='0' maxpriority='6' />"
    "</class></classes><rules><rule ruleid='ErrKeyword' state='0' ><keywords>bad</keywords></rule>"
    "<rule ruleid='ErrPageWeight' state='0' ><max>1500</max></rule><rule ruleid='Quiet' state='1' ></rule>"
    "</rules></prefs>";

// Parses the fixture as UTF-8 with the Outside source kind; the result of LoadXMLUtf8 is not
// checked, so a fixture that does not parse shows only through the later expectations.
CXmlDoc Load(const char* text)
{
    CXmlDoc doc;
    doc.LoadXMLUtf8(text, XmlSourceKind::Outside);
    return doc;
}

// Returns what GetNodeText finds at the XPath from the document root: for a path ending in @state
// the attribute's value, for one ending in max the element's text.
std::string Text(const CXmlDoc& doc, const char* xpath)
{
    return GetNodeText(xpath, doc.Document());
}

// One control of the submitted page: its id, its value as text, and whether the user changed it;
// the cases below show an unchanged control being ignored.
struct Control {
    const char* id;
    const char* value;
    bool changed;
};

// Adds the controls in list order; FormValues::Add refuses an id it already holds, so a repeated
// id in the list keeps its first entry.
FormValues Form(std::initializer_list<Control> controls)
{
    FormValues form;
    for (const Control& control : controls)
        form.Add(control.id, control.value, control.changed);
    return form;
}

// Each case parses kSettings afresh, applies one form and checks the listed XPaths. It then
// applies the same form again and demands a byte-identical serialization, so each change must be a
// plain assignment and not, say, a second multiplication of the weight.
TEST(RuleOptionsForm, AppliesWhatWasChanged)
{
    struct Case {
        const char* name;
        FormValues form;
        // (XPath, expected text) after the form.
        std::vector<std::pair<const char*, const char*>> expected;
    };
    // Positional paths tied to the order in kSettings: class[1] is ACC, with category[1]
    // ACC-WCAG21 (state 0) and category[2] ACC-WCAG22 (state 2); rule[2] is ErrPageWeight and
    // rule[3] is Quiet (state 1).
    const char* acc21 = "/prefs/classes/class[1]/category[1]/@state";
    const char* acc22 = "/prefs/classes/class[1]/category[2]/@state";
    const char* max = "/prefs/rules/rule[2]/max";
    const char* quiet = "/prefs/rules/rule[3]/@state";
    // What the cases pin down: state 0 is on and 2 is off. A changed guideline sets the chosen ACC
    // category to 0 and the others to 2, or all to 0 for "*". A changed priority goes to
    // maxpriority of every ACC category. The weight is read in kilobytes, trimmed of blanks and
    // stored in bytes, so 100 gives 102400 and 2097151 gives 2147482624, just under 2^31. A
    // changed Quiet box maps true to 0 and false to 2, and an untouched one keeps its 1.
    const std::vector<Case> cases = {
        {"every guideline",
         Form({{"select-AccGuideline", "*", true}, {"select-AccPriority", "6", false}}),
         {{acc21, "0"}, {acc22, "0"}}},
        {"one guideline and a priority",
         Form({{"select-AccGuideline", "ACC-WCAG22", true}, {"select-AccPriority", "2", true}}),
         {{acc21, "2"},
          {acc22, "0"},
          {"/prefs/classes/class[1]/category[1]/@maxpriority", "2"},
          {"/prefs/classes/class[1]/category[2]/@maxpriority", "2"}}},
        {"only the priority changed",
         Form({{"select-AccGuideline", "ACC-WCAG21", false}, {"select-AccPriority", "3", true}}),
         {{acc21, "0"}, {acc22, "2"}, {"/prefs/classes/class[1]/category[2]/@maxpriority", "3"}}},
        // Two categories on show as "*": an untouched list leaves them as they are.
        {"untouched guideline",
         Form({{"select-AccGuideline", "*", false}, {"select-AccPriority", "1", false}}),
         {{acc21, "0"}, {acc22, "2"}, {"/prefs/classes/class[1]/category[1]/@maxpriority", "6"}}},
        {"weight changed", Form({{"text-ErrPageWeight", "100", true}}), {{max, "102400"}}},
        {"weight untouched", Form({{"text-ErrPageWeight", "1", false}}), {{max, "1500"}}},
        {"weight with blanks", Form({{"text-ErrPageWeight", " 12 ", true}}), {{max, "12288"}}},
        {"largest weight", Form({{"text-ErrPageWeight", "2097151", true}}), {{max, "2147482624"}}},
        {"weight 0", Form({{"text-ErrPageWeight", "0", true}}), {{max, "0"}}},
        {"state-1 rule untouched", Form({{"check-Quiet", "false", false}}), {{quiet, "1"}}},
        {"state-1 rule cleared", Form({{"check-Quiet", "false", true}}), {{quiet, "2"}}},
        {"state-1 rule ticked", Form({{"check-Quiet", "true", true}}), {{quiet, "0"}}},
        {"class and category boxes",
         Form({{"check-SEO", "false", true}, {"check-SEO-Titles", "false", true}}),
         {{"/prefs/classes/class[3]/@state", "2"}, {"/prefs/classes/class[3]/category/@state", "2"}}},
        {"a name with quotes",
         Form({{"check-a'b\"c", "false", true}}),
         {{"/prefs/classes/class[2]/category/@state", "2"}}},
        {"keywords",
         Form({{"text-SeoKeywords", "x\ny", true}, {"text-ErrKeywords", "kept?", false}}),
         {{"/prefs/classes/class[3]/keywords", "x\ny"}, {"/prefs/rules/rule[1]/keywords", "bad"}}},
        {"controls the page never made",
         Form({{"check-Nothing", "true", true}, {"text-Other", "1", true}, {"Quiet", "true", true}}),
         {{quiet, "1"}, {max, "1500"}}},
        {"nothing sent", FormValues(), {{acc21, "0"}, {acc22, "2"}, {max, "1500"}, {quiet, "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CXmlDoc doc = Load(kSettings);
        // std::nullopt means the form was accepted; a refusal carries the field id and a message,
        // as the next test shows.
        EXPECT_EQ(ApplyRuleOptionsForm(doc, c.form), std::nullopt);
        for (const auto& [xpath, text] : c.expected)
            EXPECT_EQ(Text(doc, xpath), text) << xpath;
        // Applying the same form again changes nothing more (OK after Export).
        const std::string once = Serialize(doc.Document());
        EXPECT_EQ(ApplyRuleOptionsForm(doc, c.form), std::nullopt);
        // Serialize covers the whole document, so even an empty node or attribute added on the
        // second pass would fail here.
        EXPECT_EQ(Serialize(doc.Document()), once);
    }
}

// Each refused text must leave the whole document unchanged, although the same form also ticks
// Quiet and sets the guideline to "*"; the weight is therefore checked before any control is
// written.
TEST(RuleOptionsForm, ARefusedWeightAppliesNothing)
{
    const CXmlDoc original = Load(kSettings);
    // Letters, an exponent, both signs, overflow, one past the largest (2097152 KB is 2147483648
    // bytes, 2^31), empty and blank text, an inner blank, hex and a fraction.
    for (const char* weight : {"abc", "1e3", "-5", "+5", "99999999999", "2097152", "", "  ", "1 2", "0x10", "12.5"}) {
        SCOPED_TRACE(weight);
        CXmlDoc doc = Load(kSettings);
        const std::optional<FormRefusal> refusal =
            ApplyRuleOptionsForm(doc, Form({{"check-Quiet", "true", true},
                                            {"select-AccGuideline", "*", true},
                                            {"text-ErrPageWeight", weight, true}}));
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->fieldId, "text-ErrPageWeight");
        EXPECT_EQ(refusal->message, "Enter a whole number from 0 to 2097151.");
        // This is compared with a separately parsed original, so a partial write made before the
        // refusal would show.
        EXPECT_EQ(Serialize(doc.Document()), Serialize(original.Document()));
    }
    // Untouched, the same text is no fault: the field is not read.
    CXmlDoc doc = Load(kSettings);
    EXPECT_EQ(ApplyRuleOptionsForm(doc, Form({{"text-ErrPageWeight", "abc", false}})), std::nullopt);
}

// Add returns false for the second control of an id and keeps the first, so Quiet is ticked
// ("true") and its state becomes 0, not 2.
TEST(RuleOptionsForm, TheFirstControlOfAnIdWins)
{
    FormValues form;
    EXPECT_TRUE(form.Add("check-Quiet", "true", true));
    EXPECT_FALSE(form.Add("check-Quiet", "false", true));
    CXmlDoc doc = Load(kSettings);
    ASSERT_EQ(ApplyRuleOptionsForm(doc, form), std::nullopt);
    EXPECT_EQ(Text(doc, "/prefs/rules/rule[3]/@state"), "0");
}

// Each changed control aims at a node this document lacks: keywords under SEO, the ErrPageWeight
// and ErrKeyword rules, the ACC class. The form is still accepted and nothing is created.
TEST(RuleOptionsForm, DocumentsWithoutTheElementsAreLeftAlone)
{
    // An imported file without keywords, limits or the accessibility class.
    CXmlDoc doc = Load("<prefs><classes><class name='SEO' state='0'/></classes><rules/></prefs>");
    const std::string before = Serialize(doc.Document());
    EXPECT_EQ(ApplyRuleOptionsForm(doc, Form({{"text-SeoKeywords", "k", true},
                                              {"text-ErrPageWeight", "5", true},
                                              {"select-AccGuideline", "*", true},
                                              {"text-ErrKeywords", "e", true}})),
              std::nullopt);
    EXPECT_EQ(Serialize(doc.Document()), before);
}

// The page of a small settings document through the shipped template.
class RuleOptionsTemplate : public ::testing::Test {
protected:
    // Loads the template from the source tree and sets the XSL namespace on it before
    // transforming. It then writes the page into the per-test folder and reads the bytes back, so
    // the test sees exactly what TransformToFile writes.
    std::string Transform(const std::string& settings)
    {
        CXmlDoc stylesheet;
        stylesheet.Load(std::string(QV_SOURCE_DIR) + "/data/Templates/Reports/_RuleOptions.htm.xsl",
                        XmlSourceKind::Own);
        stylesheet.SetXslNamespace();
        CXmlDoc doc;
        doc.LoadXMLUtf8(settings, XmlSourceKind::Outside);
        const std::string path = (m_dir.Path() / "RuleOptions.htm").string();
        doc.TransformToFile(stylesheet, path);
        return ReadFileBytes(path);
    }

    // The ids of the page's elements, read from its markup (the serializer writes every
    // attribute in double quotes with these four references).
    static std::vector<std::string> Ids(const std::string& page)
    {
        std::vector<std::string> ids;
        // Matches each double-quoted id attribute preceded by a blank and captures its raw value.
        static const std::regex id(R"re( id="([^"]*)")re");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator(); ++it) {
            std::string text = (*it)[1].str();
            // References are undone with &amp; last, so "&amp;lt;" becomes "&lt;" and not "<".
            // Each search resumes one past the replacement, so "&amp;amp;" becomes "&amp;" once
            // and is not reduced again.
            for (const auto& [reference, character] :
                 {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
                for (size_t at = text.find(reference); at != std::string::npos; at = text.find(reference, at + 1))
                    text.replace(at, std::string_view(reference).size(), character);
            ids.push_back(text);
        }
        return ids;
    }

    TempDir m_dir;
};

// Covers: ACC-WCAG21 off and ACC-WCAG22 on, both with maxpriority 3; the SEO class off, with
// keywords holding an ampersand, a CR LF pair and angle brackets; an empty ErrKeyword keywords
// element; and rules in states 0, 1 and 2.
const char* const kGoldenSettings =
    "<prefs><classes><class name='ACC' state='0' ><category name='ACC-WCAG21' state='2' maxpriority='3' />"
    "<category name='ACC-WCAG22' state='0' maxpriority='3' /></class><class name='SEO' state='2' >"
    "<keywords>a&amp;b&#13;&#10;&lt;c&gt;</keywords><category name='SEO-Titles' state='0' maxpriority='6' />"
    "</class></classes><rules><rule ruleid='ErrKeyword' state='0' ><keywords></keywords></rule>"
    "<rule ruleid='ErrPageWeight' state='0' ><max>1500</max></rule><rule ruleid='Quiet' state='1' ></rule>"
    "<rule ruleid='Off' state='2' ></rule></rules></prefs>";

// The page must match the checked-in copy byte for byte. With QV_UPDATE_GOLDEN set, the copy is
// overwritten with this page first, so the comparison then always passes.
TEST_F(RuleOptionsTemplate, TheGoldenPage)
{
    const std::string page = Transform(kGoldenSettings);
    const std::string golden = std::string(QV_TEST_DATA_DIR) + "/app/rule_options.htm";
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary) << page;
    EXPECT_EQ(page, ReadFileBytes(golden)) << "rule_options.htm is stale: run with QV_UPDATE_GOLDEN=1";
    const std::vector<std::string> ids = Ids(page);
    const std::set<std::string> found(ids.begin(), ids.end());
    // Equal sizes of the set and the list mean no id occurs twice.
    EXPECT_EQ(found.size(), ids.size()) << "an id twice";
    for (const char* id :
         {"ButtonOK", "ButtonCancel", "LinkImport", "LinkExport", "select-AccGuideline", "select-AccPriority",
          "text-SeoKeywords", "text-ErrKeywords", "text-ErrPageWeight", "check-ACC", "check-SEO", "check-SEO-Titles",
          "check-ErrKeyword", "check-ErrPageWeight", "check-Quiet", "check-Off"})
        EXPECT_EQ(found.count(id), 1u) << id;
    // rfind at position 0 is a starts-with test. The ACC categories get no checkbox of their own,
    // while the class keeps its check-ACC box.
    for (const std::string& id : ids)
        EXPECT_NE(id.rfind("check-ACC-", 0), 0u) << id;
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// The category name and the rule id hold escaped markup, the keywords text would close a textarea,
// and state, maxpriority and max are not numbers; the page must carry all of it as text.
TEST_F(RuleOptionsTemplate, NamesFromAFileStayText)
{
    const std::string hostile = "\"&gt;&lt;script&gt;document.title=&apos;x&apos;&lt;/script&gt;";
    const std::string page = Transform("<prefs><classes><class name='ACC' state='0'><category name='" + hostile +
                                       "' state='0' maxpriority='x'/></class>"
                                       "<class name='SEO' state='x'><keywords>]]&gt; "
                                       "&lt;/textarea&gt;&lt;script&gt;x()&lt;/script&gt;</keywords></class>"
                                       "</classes><rules><rule ruleid='" +
                                       hostile +
                                       "' state='7'/>"
                                       "<rule ruleid='ErrPageWeight' state='0'><max>lots</max></rule></rules></prefs>");
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    auto count = [&page](std::string_view piece) {
        size_t n = 0;
        for (size_t at = page.find(piece); at != std::string::npos; at = page.find(piece, at + 1))
            ++n;
        return n;
    };
    // Equal counts mean the keywords text did not close its textarea early.
    EXPECT_EQ(count("</textarea>"), count("<textarea")) << page;
    const std::vector<std::string> ids = Ids(page);
    // Once Ids has undone the references, the rule's checkbox id must be "check-" followed by the
    // parsed rule id, exactly.
    EXPECT_NE(std::find(ids.begin(), ids.end(), "check-\"><script>document.title='x'</script>"), ids.end()) << page;
    // A weight that is no number shows an empty field.
    EXPECT_NE(page.find("id=\"text-ErrPageWeight\" size=\"10\" value=\"\""), std::string::npos) << page;
}

} // namespace
