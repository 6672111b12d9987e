// XPath over documents of the XML layer: node texts, values of expressions, and compiled
// queries with bound variables for the rule runner.
//
// Every evaluation registers the selection namespaces kept with the node's document. Only the
// XPath 1.0 core functions exist here: no XSLT functions (current(), key(), document(),
// format-number(), generate-id(), system-property()) and no EXSLT. Failures give no nodes or
// "" and a line in the debug log (category 4); nothing is printed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/XmlNode.h"
#include "platform/XmlOwners.h"

// The nodes the expression selects with context as the context node, in document order; none
// when it does not compile, fails, or gives no node-set.
std::vector<XmlNode> SelectXPathNodes(std::string_view xpath, XmlNode context);

// The string value of the first node the XPath selects relative to node ("" when none): an
// element's descendant text, an attribute's value, the content of other nodes. Trimmed of
// leading and trailing white space unless the document preserves white space.
std::string GetNodeText(std::string_view xpath, XmlNode node);
std::u16string GetNodeTextW(std::string_view xpath, XmlNode node);
// GetNodeText read by ParseXmlInt64.
int64_t GetNodeInt(std::string_view xpath, XmlNode node);

// A decimal integer: leading white space, an optional sign, digits; what follows is ignored.
// 0 without digits; saturates at the limits of int64_t.
int64_t ParseXmlInt64(std::string_view text);

// The value of any XPath 1.0 expression as text. The context is the element given, or the root
// element for a document node; for an attribute, text or CDATA node the result is its own value
// without evaluating; for anything else "". Booleans give "true" or "false", numbers are written
// by FormatXPathNumber, node-sets give the string value of their first node.
std::string EvalXPathString(std::string_view expr, XmlNode node);
// EvalXPathString read by ParseXmlInt64.
int64_t EvalXPathInt(std::string_view expr, XmlNode node);

// The error of a selection whose value is no node-set.
inline constexpr std::string_view kXPathNotNodeSet = "the result is not a node-set";

// Variables of a query by name; every value is bound as a string.
using XPathVariables = std::vector<std::pair<std::string, std::string>>;

class CXPathEvaluator;

// A compiled XPath expression. One thread uses a query at a time through Select and EvalString;
// through a CXPathEvaluator, any number of threads at once (the query is only read then).
class CXPathQuery {
public:
    // The query, or none with the compiler's message in error.
    static std::optional<CXPathQuery> Compile(std::string_view expr, std::string& error);

    CXPathQuery(CXPathQuery&&) noexcept;
    CXPathQuery& operator=(CXPathQuery&&) noexcept;
    ~CXPathQuery();

    // The selected nodes in document order; none with a message in error when the evaluation
    // fails or gives no node-set (a boolean such as "count(//p) > 0" is an error, not a hit).
    std::optional<std::vector<XmlNode>> Select(XmlNode context, const XPathVariables& variables,
                                               std::string& error) const;
    // The value as EvalXPathString gives it.
    std::string EvalString(XmlNode context, const XPathVariables& variables) const;
    // The same value; none with a message in error when the evaluation fails (nothing logged).
    std::optional<std::string> TryEvalString(XmlNode context, const XPathVariables& variables,
                                             std::string& error) const;

    const std::string& Expression() const { return m_expression; }

private:
    friend class CXPathEvaluator;
    CXPathQuery(std::string expression, XPathCompExprPtr compiled);
    // Evaluates with context as the context node; null with a message on failure.
    XPathObjectPtr Evaluate(XmlNode context, const XPathVariables& variables, std::string& error) const;

    std::string m_expression;
    XPathCompExprPtr m_compiled;
    // Made on first use and reused: a context is costly to set up.
    mutable XPathContextPtr m_context;
};

// translate(text, from, to) as XPath gives it, for lists of ASCII characters and texts of valid
// UTF-8 (the engine's own function decides the rest).
class CXPathTranslation {
public:
    CXPathTranslation(std::string_view from, std::string_view to);
    // False (out unusable) when a list holds other than ASCII characters or the text is no
    // valid UTF-8.
    bool Apply(std::string_view text, std::string& out) const;

private:
    static constexpr int kKeep = -1;
    static constexpr int kDrop = -2;
    bool m_usable = false;
    int m_map[128] = {};
};
// The same once; none where Apply gives false.
std::optional<std::string> TranslateXPathText(std::string_view text, std::string_view from, std::string_view to);
// normalize-space(text) as XPath gives it, into out.
void NormalizeXPathSpace(std::string_view text, std::string& out);

// What one walk of a tree meets, in document order: each element, then its attributes, then its
// content. inNamespace: the name is bound to a namespace, so a name test without a prefix never
// selects the node; localName is then the name without its prefix.
// A visitor's names are the nodes' own texts (localName.data() is the node's name).
class XmlTreeVisitor {
public:
    virtual ~XmlTreeVisitor() = default;
    virtual void Element(XmlNode element, std::string_view localName, bool inNamespace) = 0;
    virtual void Attribute(XmlNode attribute, std::string_view localName, bool inNamespace) = 0;
    // Text and CDATA nodes: what text() selects.
    virtual void Text(XmlNode text) = 0;
};
// Walks top (a document or an element) and everything under it. False, stopping there, at a node
// XPath's axes treat in ways of their own (an entity reference, a DTD, a namespace node): the
// visitor's view of the tree is then incomplete.
bool WalkXmlTree(XmlNode top, XmlTreeVisitor& visitor);
// The element's own attributes, as WalkXmlTree meets them.
void VisitAttributes(XmlNode element, XmlTreeVisitor& visitor);
// The identity of an element's or attribute's name when its document's dictionary holds it: the
// equal names of one document then share one key, good while the document lives. Null for a
// name the node holds a copy of, and for other nodes.
const void* DictionaryName(XmlNode node);

// Fills the node-set of a variable: in document order, each node once, all of the document the
// expression is evaluated on.
class XPathNodeSetBuilder {
public:
    // Made by the evaluator around the engine's node-set.
    explicit XPathNodeSetBuilder(void* set) : m_set(set) {}
    void Add(XmlNode node);

private:
    void* m_set;
};
// Gives the nodes of the variable of that name; false for a name it does not bind (the
// evaluation then fails as for any undefined variable).
using XPathNodeSetVariables = std::function<bool(std::string_view name, XPathNodeSetBuilder& out)>;

// Evaluates compiled queries in a context of its own, with node-set variables asked for on each
// reference. One thread uses an evaluator at a time; queries stay unchanged.
class CXPathEvaluator {
public:
    CXPathEvaluator();
    CXPathEvaluator(const CXPathEvaluator&) = delete;
    CXPathEvaluator& operator=(const CXPathEvaluator&) = delete;
    ~CXPathEvaluator();

    // The selected nodes in document order, as CXPathQuery::Select gives them; variables answers
    // every variable the query names.
    std::optional<std::vector<XmlNode>> Select(const CXPathQuery& query, XmlNode context,
                                               const XPathNodeSetVariables& variables, std::string& error);
    // The value as text (as EvalXPathString writes a value), with context as the context node.
    std::optional<std::string> EvalString(const CXPathQuery& query, XmlNode context,
                                          const XPathNodeSetVariables& variables, std::string& error);

private:
    XPathObjectPtr Evaluate(const CXPathQuery& query, XmlNode context, const XPathNodeSetVariables& variables,
                            std::string& error);

    XPathContextPtr m_context;
};
