// XPath over documents of the XML layer: node texts, values of expressions, and compiled
// queries with bound variables for the rule runner.
//
// Every evaluation registers the selection namespaces kept with the node's document. Only the
// XPath 1.0 core functions exist here: no XSLT functions (current(), key(), document(),
// format-number(), generate-id(), system-property()) and no EXSLT. Failures give no nodes or
// "" and a line in the debug log (category 4); nothing is printed.
#pragma once

#include <cstdint>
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

// A compiled XPath expression. One thread uses a query at a time.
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
    CXPathQuery(std::string expression, XPathCompExprPtr compiled);
    // Evaluates with context as the context node; null with a message on failure.
    XPathObjectPtr Evaluate(XmlNode context, const XPathVariables& variables, std::string& error) const;

    std::string m_expression;
    XPathCompExprPtr m_compiled;
    // Made on first use and reused: a context is costly to set up.
    mutable XPathContextPtr m_context;
};
