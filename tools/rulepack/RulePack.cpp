// The rule packer: merging, checking and writing.
#include "RulePack.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "checking/Rule.h"
#include "checking/RuleFile.h"
#include "checking/RuleSet.h"
#include "checking/RuleXml.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlXPath.h"
#include "platform/FileContents.h"

namespace {

// Selects the rules counted as enabled: those with no enabled attribute or with any value other
// than 'false'; after the merge, the rule readers must load exactly this many.
constexpr std::string_view kEnabledRules = "//rules/rule[not(@enabled) or @enabled!='false']";

// One element taken from a source, with where it came from.
struct SourceElement {
    XmlNode node;
    std::string name;
    // Points into the sorted sources vector of MergeRuleSources, and node lives in one of its
    // documents, so an element is only usable while both are alive and unchanged.
    const std::string* file;
};

// A refusal: the file and line of the element, and why.
class Refusal {
public:
    // Builds "file:line: why", for example "a.rules.xml:12: a rule without a ruleid", which
    // MergeRuleSources hands back unchanged as its error.
    Refusal(const SourceElement& element, std::string why)
        : m_text(*element.file + ":" + std::to_string(LineNumber(element.node)) + ": " + std::move(why))
    {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Error texts from the XML layer may span lines; newlines become spaces and trailing spaces are
// cut, so "bad token\n" becomes "bad token".
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The compiled expression, or the refusal naming what it was for.
CXPathQuery Compile(const SourceElement& element, const std::string& expression, std::string_view what)
{
    std::string error;
    std::optional<CXPathQuery> query = CXPathQuery::Compile(expression, error);
    if (!query)
        throw Refusal(element, std::string(what) + " \"" + expression + "\" does not compile: " + error);
    return std::move(*query);
}

// The expressions of a detail text after "%d" and "%%" are replaced: each "{" with a later "}"
// encloses one, a leading "#" marks a link.
std::vector<std::string> DetailExpressions(std::string_view detail)
{
    std::vector<std::string> expressions;
    // The substitution runs before the scan, so braces are found in the text as it will be
    // formatted rather than in the raw detail.
    std::string text = FormatRuleText(detail, 1);
    size_t pos = 0;
    while (true) {
        size_t open = text.find('{', pos);
        if (open == std::string::npos)
            break;
        // A "{" with no later "}" ends the scan. Braces do not nest: "{a{b}" yields the single
        // expression "a{b".
        size_t close = text.find('}', open + 1);
        if (close == std::string::npos)
            break;
        std::string expression = text.substr(open + 1, close - open - 1);
        if (!expression.empty() && expression.front() == '#')
            expression.erase(0, 1);
        // For "see {#a/@href} and {b}" this collects "a/@href" and then "b"; an empty "{}" yields
        // an empty expression, which is still returned.
        expressions.push_back(std::move(expression));
        pos = close + 1;
    }
    return expressions;
}

class Checker {
public:
    // A one-element document on which each predicate is run once, only to learn whether it
    // evaluates to a node-set.
    Checker() { m_emptyModel.LoadXMLUtf8("<doc/>"); }

    // Every category must be checked before any rule, because CheckRule looks up usedby categories
    // in m_categories. A repeated categoryid is accepted silently.
    void CheckCategory(const SourceElement& element)
    {
        if (!GetAttr(element.node, "class"))
            throw Refusal(element, "the category \"" + AttrText(element.node, "categoryid") + "\" has no class");
        m_categories.insert(AttrText(element.node, "categoryid"));
    }

    void CheckRule(const SourceElement& element)
    {
        std::string id = AttrText(element.node, "ruleid");
        if (id.empty())
            throw Refusal(element, "a rule without a ruleid");
        // The map keeps the first element for each id, so the refusal can name both places where
        // the id appears.
        if (auto [where, inserted] = m_ruleIds.emplace(id, element); !inserted)
            throw Refusal(element, "the rule id \"" + id + "\" is used twice; first in " + *where->second.file +
                                       " line " + std::to_string(LineNumber(where->second.node)));
        std::vector<XmlNode> uses = ChildElements(element.node, "usedby");
        if (uses.empty())
            throw Refusal(element, "the rule \"" + id + "\" has no usedby");
        for (XmlNode use : uses) {
            std::string category = AttrText(use, "category");
            if (m_categories.count(category) == 0)
                throw Refusal(element, "the rule \"" + id + "\" is used by the category \"" + category +
                                           "\", which has no category element");
        }
        std::vector<XmlNode> predicates = ChildElements(element.node, "predicate");
        std::string predicate = ChildText(element.node, "predicate");
        // A predicate is checked only when a predicate child exists and its text is not empty; the
        // "%d" substitution is applied to it before compiling, as for details.
        if (!predicates.empty() && !predicate.empty()) {
            CXPathQuery query = Compile(element, FormatRuleText(predicate, 1), "the predicate");
            std::string error;
            if (!query.Select(m_emptyModel.Document(), {}, error))
                throw Refusal(element, "the predicate \"" + predicate + "\" gives no node-set: " + error);
        }
        for (const std::string& expression : DetailExpressions(ChildText(element.node, "detail")))
            Compile(element, expression, "the detail expression");
    }

    void CheckParseLink(const SourceElement& element)
    {
        int64_t type = ParseXmlInt64(AttrText(element.node, "link-type"));
        // The range is inclusive: 0 and 11 pass, while 12 or -1 are refused.
        if (type < 0 || type > 11)
            throw Refusal(element, "the link type " + std::to_string(type) + " is not one of 0 to 11");
        CheckPaths(element);
    }

    // Shared by parselink and statsrule elements; both need a compilable node path and value
    // expression.
    void CheckPaths(const SourceElement& element)
    {
        Compile(element, ChildText(element.node, "node-path"), "the node path");
        Compile(element, ChildText(element.node, "value-expr"), "the value expression");
    }

private:
    CXmlDoc m_emptyModel;
    std::set<std::string> m_categories;
    std::map<std::string, SourceElement> m_ruleIds;
};

} // namespace

RulePackResult MergeRuleSources(std::string_view version, std::vector<std::string> sources)
{
    RulePackResult result;
    // Sorted by file name in byte order, then by full path on a tie; "z/a.rules.xml" comes before
    // "a/b.rules.xml", so the folder does not decide the merge order.
    std::sort(sources.begin(), sources.end(), [](const std::string& a, const std::string& b) {
        std::string nameA = std::filesystem::path(a).filename().string();
        std::string nameB = std::filesystem::path(b).filename().string();
        return nameA != nameB ? nameA < nameB : a < b;
    });
    // The documents are sized once and never resized, so the nodes stored in elements keep
    // pointing into documents that stay put until serialization.
    std::vector<CXmlDoc> docs(sources.size());
    std::vector<SourceElement> elements;
    try {
        for (size_t i = 0; i < sources.size(); ++i) {
            try {
                docs[i].Load(sources[i], XmlSourceKind::Own);
            } catch (CError* e) {
                // Load errors arrive as thrown CError pointers; the holder takes ownership so the
                // error is released on return.
                CErrorHolder held(e);
                result.error = sources[i] + ": does not parse: " + OneLine(held->GetText());
                return result;
            }
            std::vector<XmlNode> rulesElements = docs[i].SelectNodes("//rules");
            if (rulesElements.empty()) {
                result.error = sources[i] + ": has no rules element";
                return result;
            }
            // Takes children from every rules element found anywhere in the document; text,
            // comments and other element names are skipped.
            for (XmlNode rules : rulesElements)
                for (XmlNode child = FirstChild(rules); child; child = NextSibling(child)) {
                    if (Type(child) != XmlNodeType::Element)
                        continue;
                    std::string name = Name(child);
                    if (name == "category" || name == "rule" || name == "parselink" || name == "statsrule")
                        elements.push_back(SourceElement{child, std::move(name), &sources[i]});
                }
        }

        // Two passes: categories first, so a rule may use a category declared later in its file or
        // in a later file. The first refusal stops all checking.
        Checker checker;
        for (const SourceElement& element : elements)
            if (element.name == "category")
                checker.CheckCategory(element);
        for (const SourceElement& element : elements) {
            if (element.name == "rule")
                checker.CheckRule(element);
            else if (element.name == "parselink")
                checker.CheckParseLink(element);
            else if (element.name == "statsrule")
                checker.CheckPaths(element);
        }
    } catch (const Refusal& refusal) {
        result.error = refusal.Text();
        return result;
    }

    std::string& merged = result.merged;
    // The version is escaped because it goes into an attribute; elements are written in
    // sorted-file order, then in document order within each file.
    merged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ruleset version=\"" + XmlEscape(version) + "\"><rules>\n";
    size_t parseLinks = 0;
    size_t statsRules = 0;
    for (const SourceElement& element : elements) {
        merged += Serialize(element.node);
        merged += '\n';
        parseLinks += element.name == "parselink" ? 1 : 0;
        statsRules += element.name == "statsrule" ? 1 : 0;
    }
    merged += "</rules></ruleset>\n";

    // The program's own readers must take every rule and record.
    try {
        CXmlDoc doc;
        // The merged text is read back through the same readers the program uses. Any element they
        // skip shows up as a count mismatch below.
        doc.LoadXMLUtf8(merged, XmlSourceKind::Outside);
        CRuleSet scratch;
        scratch.ReadRules(doc, "the merged document");
        scratch.ReadParseLinks(doc, "the merged document");
        scratch.ReadStatsRules(doc, "the merged document");
        size_t expected = doc.SelectNodes(kEnabledRules).size();
        // Parselinks and statsrules are compared with the counts gathered during serialization,
        // and rules with the enabled-rule count.
        if (scratch.GetRuleCount() != expected || scratch.GetParseLinks().size() != parseLinks ||
            scratch.GetStatsRules().size() != statsRules) {
            result.error = "the merged document loads " + std::to_string(scratch.GetRuleCount()) + " of " +
                           std::to_string(expected) + " rules";
            return result;
        }
        result.ruleCount = expected;
    } catch (CError* e) {
        CErrorHolder held(e);
        result.error = "the merged document does not load: " + OneLine(held->GetText());
        return result;
    }
    result.ok = true;
    return result;
}

std::string PackRuleText(std::string_view text)
{
    // compressBound gives the worst-case compressed size. The buffer is the header plus that
    // bound, zero-filled, so any header bytes after the signature stay zero.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string bytes(kRuleFileHeaderSize + size, '\0');
    std::memcpy(bytes.data(), kRuleFileSignature, sizeof(kRuleFileSignature));
    // compress2 rewrites size with the actual compressed length, which the resize below uses to
    // trim the buffer.
    int result = compress2(reinterpret_cast<Bytef*>(bytes.data() + kRuleFileHeaderSize), &size,
                           reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    if (result != Z_OK)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    bytes.resize(kRuleFileHeaderSize + size);
    return bytes;
}

std::string WriteFileSafely(const std::string& path, std::string_view bytes)
{
    // The returned code is an errno-style value passed to strerror. Zero means success and gives
    // the empty string.
    int error = ReplaceFileContents(path, bytes);
    return error == 0 ? std::string() : path + ": cannot be written: " + std::strerror(error);
}

RulePackResult RunRulePack(const RulePackOptions& options)
{
    RulePackResult result = MergeRuleSources(options.version, options.sources);
    if (!result.ok)
        return result;
    // The packed file is written first. The merged copy is written only if that succeeded and a
    // merged path was given.
    std::string error = WriteFileSafely(options.output, PackRuleText(result.merged));
    if (error.empty() && !options.merged.empty())
        error = WriteFileSafely(options.merged, result.merged);
    if (!error.empty()) {
        result.ok = false;
        result.error = error;
    }
    return result;
}
