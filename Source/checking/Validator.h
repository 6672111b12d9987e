// CValidator: the checker framework and the context of one page check.
//
// A root CValidator checks one page: CheckPage builds the page model (an XML document, the
// "doc" element with the mirrored page, its properties, headers and links), then runs the rules
// over it. The root picks a checker by the page's MIME type from the checker registry
// (CheckerRegistry.h); that child parses the downloaded file and mirrors what it finds into the
// root's model through the DOM operations below. Checkers nest: one that meets embedded text of
// another kind hands it to a further child with CheckBuffer, and every child writes into the
// same root. Each DOM operation acts on the root's document, current node, pending text and
// position; a child's own state is its line offset and its element-name prefix.
//
// Writing a checker: derive from CValidator, give the constructor a CValidator& creator and
// pass it on, override GetKind (a constant) and ParseMimeType (and CheckBuffer when the checker
// reads text held in memory), and register a factory for its kind. Then mirror the file:
//   OpenElement(OutsideName{"", tagName}, line, column, textType) ... CloseElement()
//   SetAttribute(OutsideName{"", attributeName}, value), AppendText(utf8), AddIssue(issue, line,
//   column), AddLink(url, type, line, column, parseInline, expectedMimeType)
// Every name taken from the checked file is an outside name (OutsideName); names of our own
// vocabulary are plain texts. Text is UTF-8 throughout; invalid bytes and characters XML cannot
// hold are repaired by the XML layer, so a hostile page never makes the model ill-formed.
//
// Page models are built on the crawl's parse worker while the user-interface thread waits; a
// root and its model belong to that one thread. A page's markup may also be mirrored ahead of
// its check, on a worker, into a root of its own (BeginAhead): such a root touches neither the
// site model nor the rule base. What it cannot do there (issues, whose rules are found and judged
// at the page's turn, and links) it records, and the page's check takes the model over and
// replays the records in their order (TakeAheadModel), which gives what a check mirroring the
// page itself gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checking/TextAnalysis.h"
#include "crawl/Issue.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"

class CLink;
class CModelNames;
class CPage;
class CPrefs;
class CRule;
class CValidator;
struct ParseLinkRecord;

// Which rules CheckRules runs: all, or only those marked to run under the crawl's limits.
enum class RuleMode {
    Full,
    IgnoreLimitsOnly,
};

// The parse state of a root ("wsx-parsing-aborted").
enum ParseState : int32_t {
    ParseNormal = 0,
    ParseTooManyLinks = 1,   // more outgoing links than LimitLinksOut: not parsed
    ParseMarkupGivenUp = 2,  // the markup checker gave up, or a checker stopped at a page budget
    ParseNewsFeed = 3,       // the page is a news feed
    ParseFlashMovie = 4,     // converted from a Flash movie: no rules run
    ParseNotParsed = 5,      // the markup parser program could not be run: the page has no content
};

// What an issue a checker raises says of its page: a fault of its markup or style sheets, which
// makes the page's status 1002 (unless the rule is information only), or a note that does not.
enum class IssueEffect { Fault, Note };

// Deepest element nesting the model mirrors, counted from "doc" (depth 1). Deeper elements of
// a hostile page are not made; their text goes to the deepest mirrored element.
inline constexpr int32_t kMaxModelDepth = 1000;
// Most checkers alive at once under one root (children of children), against recursion.
inline constexpr int32_t kMaxCheckerNesting = 32;
// A model fragment of an embedded resource is cached while its text is shorter than this.
inline constexpr size_t kMaxCachedFragment = 512;

// Finds the rule of an issue a checker raises, with the checker that raises it (or, for a model
// built ahead, the same checker of the page's check); null when there is none.
using RuleFinder = std::function<CRule*(CValidator& checker)>;

// The positions of one rule evaluation by page, in page-id order: the issue of a hit goes to
// every page of the map.
using RulePositions = std::map<std::pair<int32_t, CPage*>, std::vector<IssuePosition>>;

// A name built from the checked file: a prefix of our own vocabulary ("" or, for example,
// "wsx-" before a style property) and the part the file gave. The model takes it only when it is
// an XML name whose outside part does not begin with the reserved "wsx-": see OpenElement and
// SetAttribute.
struct OutsideName {
    std::string_view ownPrefix;
    std::string_view part;
};

// The name argument of the DOM operations: an own name (a literal of our code, such as "doc",
// "wsx-url" or a checker's fixed vocabulary; a bad one is a program error, CInternalError) or an
// outside name.
class ModelName {
public:
    ModelName(const char* own) : m_own(own) {}
    ModelName(std::string_view own) : m_own(own) {}
    ModelName(const std::string& own) : m_own(own) {}
    ModelName(OutsideName outside) : m_outside(true), m_prefix(outside.ownPrefix), m_own(outside.part) {}

    bool IsOutside() const { return m_outside; }
    // The own prefix of an outside name; "" for an own name.
    std::string_view OwnPrefix() const { return m_prefix; }
    // The own name, or the outside part.
    std::string_view Text() const { return m_own; }

private:
    bool m_outside = false;
    std::string_view m_prefix;
    std::string_view m_own;
};

class CValidator {
public:
    // A root context.
    CValidator();
    // A child checker writing into creator's root.
    explicit CValidator(CValidator& creator);
    virtual ~CValidator();
    CValidator(const CValidator&) = delete;
    CValidator& operator=(const CValidator&) = delete;

    // The kind name: a checker's constant; for a root, the kind of the checker it ran.
    virtual std::string GetKind() const;
    // Checks text held in memory, which begins at the root's current line of the page. The base
    // version runs the child for the MIME type over it (nothing when there is none).
    virtual void CheckBuffer(const char* data, size_t length, std::string_view mimeType);
    // Checks a file. The base version runs the child for the MIME type over it; without a child
    // this object's kind becomes "unknown". Pages with more outgoing links than LimitLinksOut
    // are not parsed (parse state 1), nor pages whose status is no success.
    virtual void ParseMimeType(const std::string& path, std::string_view mimeType);

    // "html", "css", "jscript", "swf", "ifilter", "img", "media" or "unknown".
    static std::string_view GetKindFromMimeType(std::string_view mimeType);
    // A checker handles the type: its kind is not "unknown".
    static bool IsCheckableMimeType(std::string_view mimeType);
    // "text/" occurs in the type, or its kind is "html", "css" or "jscript".
    static bool IsTextMimeType(std::string_view mimeType);
    // A new child of the registered checker for the type's kind; null when none is registered
    // (also for "unknown") or too many checkers are nested.
    static std::unique_ptr<CValidator> CreateValidator(std::string_view mimeType, CValidator& creator);

    // The whole check of one page: bind it, remove what its previous check made, build its
    // model and run the rules. Errors of a checker leave here.
    void CheckPage(CPage& page);
    // Builds the page model: "doc", the checker's content, the page properties.
    void ParsePage(CPage& page);
    // Starts a fresh, empty model whose document node is current (ParsePage begins with it, and
    // so do models built without a checker).
    void NewModel();
    // Whether every rule runs on the page, or only those marked to ignore the limits: false for
    // a successful page two or more levels beyond the depth limit, and for a successful page
    // whose answer is of another kind than its referring link announced (unless "html" was
    // announced, or nothing, or "*/*").
    static bool IsFullCheck(const CPage& page);
    // Runs the rules over the built model and moves the checkers' issues onto the page: every
    // parse-link rule, the predicate rules (phase 0), the checkers' issues of rules still enabled,
    // the issues element, the derived rules (phase 2). The flags that a page meta tag set are
    // cleared when it ends, also on an error.
    void CheckRules(RuleMode mode);
    // The rules of one phase (0 predicate rules, 2 derived rules) over the model, in rule-id
    // order; nothing for a converted Flash movie. Also reads the ignore meta tags into the rules'
    // flags and, in phase 0 on the start page of a whole-site crawl, enters the targets of
    // target-page rules as links.
    void RunRules(int phase, RuleMode mode);
    // One range item of a rule over the model: whether it hits, with the positions of the hit by
    // page. A broken predicate never hits.
    bool EvaluateRule(CRule& rule, RulePositions& positions, int item, int phase);
    // The links of one parse-link rule: an AddLink at each selected element that has a position
    // and lies outside the elements of resources mirrored in place.
    void RunParseLinkRule(const ParseLinkRecord& record);
    // The address a target-page rule is about: its target resolved against the start page of the
    // check's main site; the target as written when there is no start page.
    static std::string TargetAddress(const CRule& rule);
    // Enters the target of a target-page rule as a link of the start page (this root's page),
    // unless the check already holds a link to that address.
    void EnterTargetLink(const CRule& rule);
    // Appends the issue's detail text for a range item: the rule's detail with "%d" filled in,
    // each "{expression}" replaced by its value over context's model (escaped), and each
    // "{#expression}" by a link to the page it names.
    static void FormatIssueDetail(CIssue& issue, int item, const CValidator& context);
    // Raises the issue of a rule id on a page at a position, from anywhere: nothing for an
    // unknown, ignored or filtered rule; the page's issue of that rule takes the position (unless
    // it holds it already), or a new issue is made with its detail over a model of the page built
    // without a checker. The rule's page count rises with every position added.
    static void AddPageIssue(std::string_view ruleId, CPage* page, int32_t line, int32_t column);
    // The site-wide rules after a crawl of a check mode, on this root bound to the start page:
    // "ErrCheckPage" for a one-page check; else the any-pages items no page satisfied and the
    // targets of target-page rules; then CheckPageWeight over every page and the check's
    // benchmark record.
    void CheckGlobalRules(CPage& startPage, int mode);
    // In an update: the anyPages items that a page satisfied in the check it goes on from, and
    // that no page checked since satisfies, are asked of the other pages of the main site in
    // their order (each model built again from the page's file, fetched anew when it is gone),
    // as a check of the whole site would have found them.
    static void FindLostItemsOnKeptPages();
    // The page-weight limit for a successful page; the page rules, on a fresh root, for any other.
    void CheckPageWeight(CPage& page);
    // Binds the page and builds its model without a checker: "doc" with the page properties.
    void BuildPlainModel(CPage& page);
    // Binds the page and takes a ready document as its model (tests and benchmarks run the rules
    // over hand-made or prebuilt models).
    void AdoptModel(CPage& page, CXmlDoc model);

    // DOM operations. Names: the checker's prefix goes before element names. An outside element
    // name that is no XML name, or whose outside part begins with "wsx-", becomes the element
    // "wsx-element" with the original name in "wsx-name"; such an attribute name, and "xmlns" or
    // "xmlns:...", is not set (logged once per page).
    //
    // Opens an element under the current node at (line, column) of this checker's input and
    // makes it current; it carries "wsx-line" and "wsx-col". The text type goes to the text
    // statistics (CTextAnalysis::kInline, kBlock, kNotProse). Beyond kMaxModelDepth nothing is
    // made (the result is none), but the position and the statistics move as for an element.
    // The model holds at most "MaxModelElements" elements made this way besides the page's
    // properties: the one past it stops the mirroring (StopAtLimit).
    XmlNode OpenElement(const ModelName& name, int32_t line, int32_t column, uint32_t textType);
    // Closes the current element: its parent becomes current and it gets "wsx-text-type" (and
    // the "wsx-longest-*" of its counted text). Nothing at the document level.
    void CloseElement();
    // Moves the position as OpenElement does and, for an element, sets its "wsx-line" and
    // "wsx-col" to it.
    void SetElementPosition(XmlNode node, int32_t line, int32_t column);
    // Character data of the current element; pieces without an element between them make one
    // text node.
    void AppendText(std::string_view utf8);
    // Writes the pending text under the current element and into the text statistics.
    void FlushText();
    // Appends a ready node (a comment or an instruction made with the model's document,
    // GetModel) under the current node, after the pending text.
    void AppendNode(XmlNodePtr node);
    // An attribute of the current element; nothing when the current node is no element.
    void SetAttribute(const ModelName& name, std::string_view text);
    void SetAttributeUtf8(const ModelName& name, std::string_view text);
    // UTF-16 text; an unpaired surrogate becomes U+FFFD.
    void SetAttributeWide(const ModelName& name, std::u16string_view text);
    // Numbers written in the C locale.
    void SetAttributeVariant(const ModelName& name, const XmlValue& value);

    // Records an issue raised while parsing at (line, column) of this checker's input: one
    // pending issue per rule, collecting positions. A fault of a rule that is not information
    // only (priority 6) makes the page's status 1002 where the page allows it. Callers raise
    // issues only of rules that are enabled. On a root building ahead it raises nothing and
    // spoils the model: there a rule is judged only at the page's turn (RaiseRuleIssue).
    void AddIssue(const CIssue& issue, int32_t line, int32_t column, IssueEffect effect = IssueEffect::Fault);
    // AddIssue of the issue with the rule find gives, unless that is none, ignored or filtered.
    // A root building ahead records it: the rule is found and judged at the page's turn.
    void RaiseRuleIssue(const RuleFinder& find, CIssue issue, int32_t line, int32_t column,
                        IssueEffect effect = IssueEffect::Fault);
    // Records a link found at (line, column) of this checker's input on the root page. With
    // parseInline, a resource embedded in the current element is mirrored in place: an element
    // "wsx-" + the current element's local name with the response's facts and, for an HTML
    // answer, its parsed content. Such fragments are cached in the target page and copied to
    // further pages that embed the resource.
    void AddLink(std::string_view url, int32_t linkType, int32_t line, int32_t column, bool parseInline,
                 std::string_view expectedMimeType);

    // The page model's properties on the "doc" element and its "wsx-http-headers", "wsx-linksin"
    // and "wsx-linksout" children.
    void AddPageProperties(XmlNode doc);
    // Mirrors the page's issues into "issues" under the document element.
    void AddIssuesElement();

    // State.
    bool IsRoot() const { return m_root == this; }
    CValidator& GetRoot() const { return *m_root; }
    // The root's page; null before CheckPage or ParsePage.
    CPage* GetPage() const { return m_root->m_page; }
    // The root's model document; its nodes are made for AppendNode with it.
    const CXmlDoc& GetModel() const { return m_root->m_dom; }
    XmlNode GetCurrentNode() const { return m_root->m_current; }
    void SetCurrentNode(XmlNode node) { m_root->m_current = node; }
    CTextAnalysis& GetTextAnalysis() const { return m_root->m_textAnalysis; }
    const std::map<std::string, CIssue>& GetPendingIssues() const { return m_root->m_pendingIssues; }
    // Drops the issues raised while parsing so far (a page found to be a news feed).
    void ClearPendingIssues();
    int32_t GetDepth() const { return m_root->m_depth; }
    int32_t GetLineOffset() const { return m_lineOffset; }
    void SetLineOffset(int32_t offset) { m_lineOffset = offset; }
    int32_t GetCurrentLine() const { return m_root->m_currentLine; }
    int32_t GetCurrentColumn() const { return m_root->m_currentColumn; }
    const std::string& GetPropertyPrefix() const { return m_prefix; }
    void SetPropertyPrefix(std::string prefix) { m_prefix = std::move(prefix); }
    // The root's kind; a checker that finds out more (a feed) sets it on the root.
    void SetKind(std::string kind) { m_root->m_kind = std::move(kind); }
    int32_t GetParseState() const { return m_root->m_parseState; }
    void SetParseState(int32_t state) { m_root->m_parseState = state; }
    // A checker stops at a page budget: the model keeps what was mirrored so far and takes
    // nothing more of the page (no element, text, node or attribute), the parse state becomes
    // "given up" (unless another state was set) and the model says which limit ("wsx-parsing-
    // limit", for example "MaxModelElements=200000"; the first one given stays). The page's
    // properties are still added, and the check goes on.
    void StopAtLimit(std::string limit);
    // Whether a budget stopped the mirroring: checkers stop reading then.
    bool IsModelFull() const { return m_root->m_modelFull; }
    const std::string& GetParseLimit() const { return m_root->m_parseLimit; }
    bool ArePositionsFrozen() const { return m_root->m_positionsFrozen; }
    void FreezePositions(bool frozen) { m_root->m_positionsFrozen = frozen; }
    // A model-only root builds the page model as a check does and leaves the site model alone:
    // AddLink enters no link and fetches nothing, AddIssue keeps the page's status. Set before
    // ParsePage; used to rebuild the model of a page already checked.
    void SetModelOnly(bool modelOnly) { m_root->m_modelOnly = modelOnly; }
    bool IsModelOnly() const { return m_root->m_modelOnly; }
    // Makes this fresh root one that mirrors a page ahead of its check, with no page bound.
    void BeginAhead() { m_aheadMode = true; }
    // A root building ahead met what only the page's check can do (an embedded resource to mirror
    // in place, an issue raised outside RaiseRuleIssue): its model cannot stand for the check's.
    bool IsAheadSpoilt() const { return m_aheadSpoilt; }
    // On a root building ahead: runs the child checker over its input (run) as ParseMimeType runs
    // the child it creates, the root's kind becoming the child's; then, while a phrase list has
    // entries, folds the mirrored text for the page's properties, and indexes the mirror for the
    // rule runner when it uses an index.
    void RunAheadChild(CValidator& child, const std::function<void()>& run);
    // Whether the page's check may take a model built ahead at this point: this checker is the
    // root's only child, the root holds just its open "doc" element, and nothing was raised yet.
    bool CanTakeAheadModel(const CValidator& ahead) const;
    // The page's check takes the model built ahead: the root's model and mirroring state become
    // ahead's, and its records are replayed here in their order, the rules found with checker.
    void TakeAheadModel(CValidator& ahead, CValidator& checker);
    // Whether the element was made by AddLink for an embedded resource (the rule runner leaves
    // the links inside such elements alone).
    bool IsInlineResourceElement(XmlNode element) const;

private:
    // Opens an element of that full name (the prefix already applied); original: the name
    // recorded in "wsx-name" when the element stands in for an unusable one.
    XmlNode OpenNamedElement(const std::string& name, std::optional<std::string_view> original, int32_t line,
                             int32_t column, uint32_t textType);
    // An element of our own vocabulary, without the checker's prefix, of text type 2.
    XmlNode OpenOwnElement(const char* name, int32_t line, int32_t column);
    // The element name a ModelName gives, with this checker's prefix; original gets the
    // outside part when the name is replaced by "wsx-element".
    std::string ElementName(const ModelName& name, std::optional<std::string_view>& original) const;
    // The attribute name a ModelName gives; false when it may not be set.
    bool AttributeName(const ModelName& name, std::string& full) const;
    // The current element when attributes may be set on it; none otherwise.
    XmlNode AttributeTarget() const;
    // Open elements of the root, mirrored or skipped.
    int32_t OpenLevel() const { return m_root->m_depth + m_root->m_skippedDepth; }
    // Closes elements a checker left open until level remains.
    void CloseLeftovers(int32_t level, const CValidator& checker);
    // Line offset + line - 1, kept within int32_t.
    int32_t PageLine(int32_t line) const;
    void MovePosition(int32_t line, int32_t column);
    // Removes the issues the page's previous check made, on it and on the pages it sent
    // issues to.
    void RemovePreviousIssues(CPage& page);
    // The pending issues go to the page in rule-id order.
    void MovePendingIssues();
    // The issue at a page line, the rule already judged.
    void AddIssueAt(const CIssue& issue, int32_t pageLine, int32_t column, IssueEffect effect);
    // The issue of the rule, unless that is none, ignored or filtered.
    void RaiseFound(CRule* rule, CIssue issue, int32_t pageLine, int32_t column, IssueEffect effect);
    // The link entered for the root page at a page line; its target (null when none was entered).
    CPage* EnterLink(std::string_view url, int32_t linkType, int32_t pageLine, int32_t column,
                     std::string_view expectedMimeType, const CLink*& entered);
    // The in-place steps of AddLink for a kept target.
    void AddInlineResource(CPage& target, const CLink& link, int32_t line, int32_t column,
                           std::string_view expectedMimeType);
    // Whether the node lies in an element that AddLink made for an embedded resource.
    bool IsInsideInlineResource(XmlNode node) const;
    // The element names of the model, collected on first use after the model last changed.
    const CModelNames& ModelNames();
    // The index of the model while it is current; null when none is made (or the model changed).
    const CModelNames* CurrentModelNames() const { return m_modelNames.get(); }
    // Hands the issue of a hit to every page of the positions map; returns the copies appended.
    uint32_t PlaceIssue(CRule& rule, int item, const RulePositions& positions);
    // The page a referrer rule's node names by id: among the pages linking to the checked page
    // first, then anywhere in the check.
    CPage* FindReferrer(int64_t pageId) const;
    // The any-pages items no page satisfied become issues on the start page.
    void AddUnsatisfiedItems(CPage& startPage);
    // The contents of the ignore meta tags for the site and for the page ("" when absent).
    struct MetaTexts {
        std::string site;
        std::string page;
    };
    MetaTexts ReadMetaTexts();

    CPage* m_page = nullptr;
    CTextAnalysis m_textAnalysis;
    std::map<std::string, CIssue> m_pendingIssues;
    CXmlDoc m_dom;
    CValidator* m_root;
    XmlNode m_current;
    std::string m_pendingText;
    int32_t m_depth = 0;
    int32_t m_lineOffset = 1;
    int32_t m_currentLine = 1;
    int32_t m_currentColumn = 1;
    std::string m_prefix;
    std::string m_kind;
    int32_t m_parseState = ParseNormal;
    bool m_positionsFrozen = false;
    // Elements opened beyond kMaxModelDepth, or after a budget stopped the mirroring, and not
    // closed yet.
    int32_t m_skippedDepth = 0;
    // "MaxModelElements" as the model began (0: no bound), and the elements made since.
    int64_t m_elementBudget = 0;
    int64_t m_elementCount = 0;
    // A budget stopped the mirroring; the limit that did.
    bool m_modelFull = false;
    std::string m_parseLimit;
    // While the page's properties are added: the budget does not apply to them.
    bool m_addingProperties = false;
    // The elements AddLink made for embedded resources.
    std::unordered_set<const void*> m_inlineElements;
    // Pages being parsed in place right now, so that resources embedding each other end.
    std::vector<const CPage*> m_inlinePages;
    // Checkers alive under this root.
    int32_t m_nesting = 0;
    // The model's element names for the rule runner; null until needed after a change.
    std::unique_ptr<CModelNames> m_modelNames;
    // The meta tags of the model as RunRules read them; kept until the model changes or
    // CheckRules ends.
    std::optional<MetaTexts> m_metaTexts;
    bool m_loggedSkip = false;
    bool m_loggedName = false;
    bool m_modelOnly = false;
    // What a root building ahead recorded, in order.
    struct AheadRecord {
        enum Kind { Issue, Link, ClearIssues } kind = Issue;
        RuleFinder find;
        CIssue issue;
        IssueEffect effect = IssueEffect::Fault;
        std::string url;
        int32_t linkType = 0;
        std::string expectedMimeType;
        int32_t pageLine = 0;
        int32_t column = 0;
    };
    // The mirroring state a child began from: the page's check takes a model built ahead only
    // where its own child begins from the same.
    struct MirrorStart {
        int32_t depth = 0;
        int32_t skippedDepth = 0;
        int64_t elementBudget = 0;
        int64_t elementCount = 0;
        int32_t line = 0;
        int32_t column = 0;
        bool operator==(const MirrorStart&) const = default;
    };
    MirrorStart CurrentMirrorStart() const;
    bool m_aheadMode = false;
    bool m_aheadSpoilt = false;
    // The folded text of the mirrored page, made ahead; AddPageProperties takes it.
    std::optional<std::string> m_foldedText;
    // The index of the mirrored page, made ahead: ModelNames finishes it while the model changed
    // only by its properties (dropped with any other change).
    std::unique_ptr<CModelNames> m_mirrorNames;
    std::vector<AheadRecord> m_aheadRecords;
    MirrorStart m_aheadStart;
};

// Whether a phrase list of the settings has entries: the page model holds its folded text then.
bool HasPhraseLists(const CPrefs& prefs);
// The text under the model's element folded as the phrase lists are, every run of XML blanks one
// blank ("wsx-folded-text").
std::string FoldedPageText(XmlNode doc);
// The number of the page's issues whose rule exists and has a priority other than 6.
int32_t CountPrioritisedIssues(const CPage& page);
// The page's content length: the stored one, else the size of its downloaded file; 0 when
// that cannot be examined.
int64_t GetPageContentLength(const CPage& page);
// GetPageContentLength and GetPageWeight of pages, each asked once: for work during which no
// page's file or link changes.
class PageLengths {
public:
    int64_t Of(const CPage& page);

private:
    friend int64_t GetPageWeight(const CPage& page, PageLengths* lengths);
    std::unordered_map<const CPage*, int64_t> m_lengths;
    std::unordered_map<const CPage*, int64_t> m_weights;
};
// The content lengths of the page and of the resources it embeds, each counted once, up to four
// levels below it (taken from lengths, and kept there, when given).
int64_t GetPageWeight(const CPage& page, PageLengths* lengths = nullptr);
