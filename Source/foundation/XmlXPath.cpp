// XPath evaluation over libxml2: contexts with the document's namespaces, results turned into
// nodes and texts the way the rules expect them.
#include "foundation/XmlXPath.h"

#include <algorithm>
#include <iterator>

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <limits>

#include "foundation/DebugLog.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlTree.h"
#include "platform/XPathNumber.h"
#include "platform/XmlErrors.h"

namespace {

// The error text a capture holds, or a default when the engine said nothing.
std::string MessageOf(const XmlErrorCapture& capture, const char* fallback)
{
    // Only the first captured error is reported; any later ones are dropped.
    if (const XmlMessage* message = capture.FirstError())
        return message->text;
    return fallback;
}

void LogXPathFailure(std::string_view expr, const std::string& message)
{
    // The expression is printed with a length because a string_view need not end in a null
    // character.
    LogPrintf(LOG_ERRORS, "XPath \"%.*s\" failed: %s\n", static_cast<int>(expr.size()), expr.data(), message.c_str());
}

// Points a context at a document and a node and registers the document's selection namespaces.
void PrepareContext(xmlXPathContextPtr context, xmlNodePtr node)
{
    xmlDocPtr doc = DocumentOf(node);
    context->doc = doc;
    context->node = node;
    // A size and position of 1 make last() and position() give 1 at the top level of the
    // expression.
    context->contextSize = 1;
    context->proximityPosition = 1;
    // Kept contexts move between documents, so the prefixes bound for the last document are
    // cleared first; otherwise they would stay bound for this one.
    xmlXPathRegisteredNsCleanup(context);
    if (const XmlDocExtras* extras = FindXmlDocExtras(doc))
        for (const auto& [prefix, uri] : extras->namespaces)
            xmlXPathRegisterNs(context, XmlChars(prefix), XmlChars(uri));
}

// translate() with ASCII character lists, by a table: what the engine's own function gives,
// without searching the lists once per character. Any other call goes to the engine's function.
void TranslateFunction(xmlXPathParserContextPtr ctxt, int nargs)
{
    // The arguments are popped last first, since the third one is on top of the stack; each is
    // turned into a string in place before it is popped.
    CHECK_ARITY(3);
    CAST_TO_STRING;
    XPathObjectPtr to(valuePop(ctxt));
    CAST_TO_STRING;
    XPathObjectPtr from(valuePop(ctxt));
    CAST_TO_STRING;
    XPathObjectPtr text(valuePop(ctxt));
    std::optional<std::string> out;
    // No value comes back when a list holds a non-ASCII character or the text has a broken UTF-8
    // sequence.
    if (text && from && to && text->stringval != nullptr && from->stringval != nullptr && to->stringval != nullptr)
        out = TranslateXPathText(reinterpret_cast<const char*>(text->stringval),
                                 reinterpret_cast<const char*>(from->stringval),
                                 reinterpret_cast<const char*>(to->stringval));
    if (!out) {
        // The three objects are pushed back in their original order so the engine's function finds
        // the stack as it was.
        valuePush(ctxt, text.release());
        valuePush(ctxt, from.release());
        valuePush(ctxt, to.release());
        xmlXPathTranslateFunction(ctxt, 3);
        return;
    }
    // The popped objects are freed by their holders on return; only the new string stays on the
    // stack.
    valuePush(ctxt, xmlXPathNewString(XmlChars(*out)));
}

XPathContextPtr NewContext()
{
    XPathContextPtr context(xmlXPathNewContext(nullptr));
    if (context) {
        // Registering with no function removes any entry under that name, and the table version is
        // then registered in its place.
        xmlXPathRegisterFunc(context.get(), BAD_CAST "translate", nullptr);
        xmlXPathRegisterFunc(context.get(), BAD_CAST "translate", TranslateFunction);
    }
    RouteXPathErrors(context.get());
    // Result objects are reused between evaluations instead of being allocated each time.
    if (context)
        xmlXPathContextSetCache(context.get(), 1, -1, 0);
    return context;
}

// Makes a kept context on its first use and points it at `node`; false, with `error` set, when it cannot.
bool PrepareKeptContext(XPathContextPtr& kept, xmlNodePtr node, std::string& error)
{
    if (!node) {
        error = "no context node";
        return false;
    }
    // A kept context is made on first use and is then reused by every later call.
    if (!kept)
        kept = NewContext();
    if (!kept) {
        error = "out of memory";
        return false;
    }
    // The context is pointed at the node on every call, because each call may pass a node of
    // another document.
    PrepareContext(kept.get(), node);
    return true;
}

// Compiling through a context keeps the engine's recursion limit on.
XPathCompExprPtr CompileExpression(xmlXPathContextPtr context, std::string_view expr)
{
    // The expression is copied to get a terminated string; an embedded null character would
    // silently cut it short, so it is refused and reported as not compiling.
    std::string text(expr);
    if (text.find('\0') != std::string::npos)
        return nullptr;
    return XPathCompExprPtr(xmlXPathCtxtCompile(context, XmlChars(text)));
}

// Evaluates expr once with node as the context node; null and a log line on failure.
XPathObjectPtr EvaluateOnce(std::string_view expr, xmlNodePtr node)
{
    // The capture is made first so that errors from both compiling and evaluating are held for the
    // log line.
    XmlErrorCapture capture;
    XPathContextPtr context = NewContext();
    if (!context)
        return nullptr;
    XPathCompExprPtr compiled = CompileExpression(context.get(), expr);
    if (!compiled) {
        LogXPathFailure(expr, MessageOf(capture, "does not compile"));
        return nullptr;
    }
    // The node is set only after compiling, since compiling does not use it.
    PrepareContext(context.get(), node);
    XPathObjectPtr result(xmlXPathCompiledEval(compiled.get(), context.get()));
    if (!result)
        LogXPathFailure(expr, MessageOf(capture, "evaluation failed"));
    return result;
}

// The nodes of a node-set result in document order. Namespace nodes are left out: the engine
// makes them for the result alone and frees them with it.
std::vector<XmlNode> NodesOf(xmlXPathObjectPtr result)
{
    std::vector<XmlNode> nodes;
    xmlNodeSetPtr set = result->nodesetval;
    if (set == nullptr)
        return nodes;
    // Node sets from unions or reverse axes need not be in document order, so the set is sorted in
    // place before its nodes are copied out.
    xmlXPathNodeSetSort(set);
    nodes.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i)
        if (set->nodeTab[i]->type != XML_NAMESPACE_DECL)
            nodes.emplace_back(set->nodeTab[i]);
    return nodes;
}

bool IsNodeSet(xmlXPathObjectPtr result)
{
    return result->type == XPATH_NODESET || result->type == XPATH_XSLT_TREE;
}

// The nodes of an evaluation's result; none, with `error` set, when it failed or is no node-set.
std::optional<std::vector<XmlNode>> SelectedNodes(const XPathObjectPtr& result, std::string& error)
{
    // Evaluate has already set `error` when there is no result.
    if (!result)
        return std::nullopt;
    if (!IsNodeSet(result.get())) {
        error = kXPathNotNodeSet;
        return std::nullopt;
    }
    return NodesOf(result.get());
}

std::string ResultToString(xmlXPathObjectPtr result)
{
    switch (result->type) {
    case XPATH_NODESET:
    case XPATH_XSLT_TREE: {
        std::vector<XmlNode> nodes = NodesOf(result);
        // A node set gives the text of its first node in document order, or empty text when it has
        // no nodes.
        return nodes.empty() ? std::string() : TextContent(nodes.front());
    }
    case XPATH_BOOLEAN:
        return result->boolval ? "true" : "false";
    case XPATH_NUMBER:
        return FormatXPathNumber(result->floatval);
    case XPATH_STRING:
        return result->stringval != nullptr ? reinterpret_cast<const char*>(result->stringval) : "";
    default: {
        // The engine casts any other type; the text it makes is freed by XmlCharPtr.
        XmlCharPtr text(xmlXPathCastToString(result));
        return text ? reinterpret_cast<const char*>(text.get()) : "";
    }
    }
}

// The node an expression is evaluated on, or (as evaluated) the value it stands for itself.
struct EvalTarget {
    xmlNodePtr context = nullptr;
    // When set, it is the whole answer and the expression is never evaluated.
    std::optional<std::string> ownValue;
};

EvalTarget TargetOf(XmlNode node)
{
    xmlNodePtr n = node.get();
    // With no node there is nothing to evaluate: the value is empty text.
    if (n == nullptr)
        return {nullptr, std::string()};
    switch (n->type) {
    case XML_ELEMENT_NODE:
        return {n, std::nullopt};
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        // A document is evaluated from its root element; a document with no root gives empty text.
        if (xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(n)))
            return {root, std::nullopt};
        return {nullptr, std::string()};
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        // An attribute or text node gives its own text whatever the expression, so "@x" on an
        // attribute node returns that attribute's value.
        return {nullptr, TextContent(node)};
    default:
        // Comments, processing instructions and any other node type give empty text.
        return {nullptr, std::string()};
    }
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    // Only the four XML space characters are trimmed.
    while (!text.empty() && IsXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<XmlNode> SelectXPathNodes(std::string_view xpath, XmlNode context)
{
    // A null context, a failed evaluation and a result that is no node set all give an empty list;
    // the last two are logged.
    if (!context)
        return {};
    XPathObjectPtr result = EvaluateOnce(xpath, context.get());
    if (!result)
        return {};
    if (!IsNodeSet(result.get())) {
        LogXPathFailure(xpath, std::string(kXPathNotNodeSet));
        return {};
    }
    return NodesOf(result.get());
}

std::string GetNodeText(std::string_view xpath, XmlNode node)
{
    std::vector<XmlNode> nodes = SelectXPathNodes(xpath, node);
    if (nodes.empty())
        return {};
    std::string text = TextContent(nodes.front());
    const XmlDocExtras* extras = FindXmlDocExtras(nodes.front().get()->doc);
    // The text is trimmed unless the node's document has preserveWhiteSpace set: "  12 \n" becomes
    // "12".
    if (extras != nullptr && extras->preserveWhiteSpace)
        return text;
    return std::string(Trimmed(text));
}

std::u16string GetNodeTextW(std::string_view xpath, XmlNode node)
{
    return OsToWide(GetNodeText(xpath, node));
}

int64_t GetNodeInt(std::string_view xpath, XmlNode node)
{
    // Empty text, as for an expression matching no node, gives 0.
    return ParseXmlInt64(GetNodeText(xpath, node));
}

// Skips leading spaces (including \v and \f), takes an optional sign, then reads digits up to the
// first non-digit: "12abc" gives 12, text with no digits gives 0.
int64_t ParseXmlInt64(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && (IsXmlSpace(text[pos]) || text[pos] == '\v' || text[pos] == '\f'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    // The magnitude may reach 2^63 for the smallest negative value.
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    bool saturated = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        auto digit = static_cast<uint64_t>(text[pos] - '0');
        // magnitude > (limit - digit) / 10 means magnitude * 10 + digit would pass limit: with
        // limit 9223372036854775807 and magnitude 922337203685477580, digit 7 still fits and digit
        // 8 saturates.
        if (saturated || magnitude > (limit - digit) / 10) {
            saturated = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (saturated)
        magnitude = limit;
    if (!negative)
        return static_cast<int64_t>(magnitude);
    // 2^63 has no positive int64, so negating it would overflow; the minimum is returned directly.
    return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
}

std::string EvalXPathString(std::string_view expr, XmlNode node)
{
    EvalTarget target = TargetOf(node);
    if (target.ownValue)
        return *target.ownValue;
    XPathObjectPtr result = EvaluateOnce(expr, target.context);
    return result ? ResultToString(result.get()) : std::string();
}

int64_t EvalXPathInt(std::string_view expr, XmlNode node)
{
    return ParseXmlInt64(EvalXPathString(expr, node));
}

CXPathQuery::CXPathQuery(std::string expression, XPathCompExprPtr compiled)
    : m_expression(std::move(expression)), m_compiled(std::move(compiled))
{}

CXPathQuery::CXPathQuery(CXPathQuery&&) noexcept = default;
CXPathQuery& CXPathQuery::operator=(CXPathQuery&&) noexcept = default;
CXPathQuery::~CXPathQuery() = default;

std::optional<CXPathQuery> CXPathQuery::Compile(std::string_view expr, std::string& error)
{
    XmlErrorCapture capture;
    XPathContextPtr context = NewContext();
    // Without a context nothing is compiled and the fallback message is reported.
    XPathCompExprPtr compiled = context ? CompileExpression(context.get(), expr) : nullptr;
    if (!compiled) {
        error = MessageOf(capture, "the expression does not compile");
        return std::nullopt;
    }
    CXPathQuery query(std::string(expr), std::move(compiled));
    // The compiling context is kept with the query, so its first Evaluate needs no new context.
    query.m_context = std::move(context);
    return query;
}

XPathObjectPtr CXPathQuery::Evaluate(XmlNode context, const XPathVariables& variables, std::string& error) const
{
    XmlErrorCapture capture;
    if (!PrepareKeptContext(m_context, context.get(), error))
        return nullptr;
    // Bindings from an earlier call are removed first, so a variable not passed now is undefined
    // rather than keeping an old value.
    xmlXPathRegisteredVariablesCleanup(m_context.get());
    for (const auto& [name, value] : variables)
        xmlXPathRegisterVariable(m_context.get(), XmlChars(name), xmlXPathNewString(XmlChars(value)));
    XPathObjectPtr result(xmlXPathCompiledEval(m_compiled.get(), m_context.get()));
    // The bound texts are not kept beyond the call.
    xmlXPathRegisteredVariablesCleanup(m_context.get());
    if (!result)
        error = MessageOf(capture, "the evaluation failed");
    return result;
}

std::optional<std::vector<XmlNode>> CXPathQuery::Select(XmlNode context, const XPathVariables& variables,
                                                        std::string& error) const
{
    return SelectedNodes(Evaluate(context, variables, error), error);
}

std::string CXPathQuery::EvalString(XmlNode context, const XPathVariables& variables) const
{
    std::string error;
    std::optional<std::string> value = TryEvalString(context, variables, error);
    // On failure the error is logged and empty text returned, so a caller sees failure and an
    // empty value alike.
    if (!value) {
        LogXPathFailure(m_expression, error);
        return {};
    }
    return std::move(*value);
}

std::optional<std::string> CXPathQuery::TryEvalString(XmlNode context, const XPathVariables& variables,
                                                      std::string& error) const
{
    EvalTarget target = TargetOf(context);
    // Attribute and text contexts return their own text; the expression and the variables are not
    // used.
    if (target.ownValue)
        return std::move(target.ownValue);
    XPathObjectPtr result = Evaluate(XmlNode(target.context), variables, error);
    if (!result)
        return std::nullopt;
    return ResultToString(result.get());
}

CXPathTranslation::CXPathTranslation(std::string_view from, std::string_view to)
{
    // A non-ASCII character in either list leaves m_usable false, so Apply refuses and the
    // engine's own function does the work.
    for (char c : to)
        if (static_cast<unsigned char>(c) >= 0x80)
            return;
    std::fill(std::begin(m_map), std::end(m_map), kKeep);
    for (size_t i = 0; i < from.size(); ++i) {
        auto c = static_cast<unsigned char>(from[i]);
        if (c >= 0x80)
            return;
        // Only a character's first place in from counts, and places past the end of to delete it:
        // from "abca" with to "XY" maps a to X, b to Y and drops c, so "cab" becomes "XY".
        if (m_map[c] == kKeep)
            m_map[c] = i < to.size() ? static_cast<unsigned char>(to[i]) : kDrop;
    }
    m_usable = true;
}

bool CXPathTranslation::Apply(std::string_view text, std::string& out) const
{
    out.clear();
    // False means the caller must fall back to the engine's function; out is then empty.
    if (!m_usable)
        return false;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (m_map[c] == kKeep)
                out += static_cast<char>(c);
            else if (m_map[c] != kDrop)
                out += static_cast<char>(m_map[c]);
            ++i;
            continue;
        }
        // A character of several bytes is none of the lists' and stays; a broken one is left to
        // the engine, which ends the text there.
        size_t length = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        // A sequence cut off by the end of the text counts as broken.
        if (i + length > text.size())
            length = 0;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                length = 0;
        if (length == 0)
            return false;
        out.append(text.substr(i, length));
        i += length;
    }
    return true;
}

std::optional<std::string> TranslateXPathText(std::string_view text, std::string_view from, std::string_view to)
{
    // A rule calls translate() with the same two lists for every node it tests: the table of the
    // last lists is kept for the thread's next call.
    struct LastTable {
        std::string from;
        std::string to;
        std::optional<CXPathTranslation> translation;
    };
    thread_local LastTable t_last;
    // The table is rebuilt only when the lists differ from the last call on this thread; each
    // thread keeps its own.
    if (!t_last.translation || t_last.from != from || t_last.to != to) {
        t_last.translation.emplace(from, to);
        t_last.from.assign(from);
        t_last.to.assign(to);
    }
    std::string out;
    if (!t_last.translation->Apply(text, out))
        return std::nullopt;
    return out;
}

void NormalizeXPathSpace(std::string_view text, std::string& out)
{
    out.clear();
    bool space = false;
    for (char c : text) {
        if (IsXmlSpace(c)) {
            // A run of spaces is only remembered, and a space is written before the next other
            // character; leading and trailing runs are dropped, so "  a \n b  " becomes "a b".
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
}

// Walks the tree in document order without recursion, so depth costs no stack; each element's
// attributes are visited right after it and before its children.
bool WalkXmlTree(XmlNode top, XmlTreeVisitor& visitor)
{
    xmlNodePtr root = top.get();
    xmlNodePtr node = root;
    while (node != nullptr) {
        bool descend = false;
        switch (node->type) {
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            descend = true;
            break;
        case XML_ELEMENT_NODE:
            visitor.Element(XmlNode(node), reinterpret_cast<const char*>(node->name), node->ns != nullptr);
            VisitAttributes(XmlNode(node), visitor);
            descend = true;
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            visitor.Text(XmlNode(node));
            break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            break;
        default:
            // An entity reference, DTD or other node type stops the walk with false, after the
            // visitor has already seen the nodes before it.
            return false;
        }
        if (descend && node->children != nullptr) {
            node = node->children;
            continue;
        }
        // The climb stops at the top node, so siblings of the top are never visited and a single
        // text node is visited alone.
        while (node != root && node->next == nullptr)
            node = node->parent;
        node = node == root ? nullptr : node->next;
    }
    return true;
}

void VisitAttributes(XmlNode element, XmlTreeVisitor& visitor)
{
    xmlNodePtr node = element.get();
    if (node == nullptr || node->type != XML_ELEMENT_NODE)
        return;
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr; attribute = attribute->next)
        visitor.Attribute(XmlNode(reinterpret_cast<xmlNodePtr>(attribute)),
                          reinterpret_cast<const char*>(attribute->name), attribute->ns != nullptr);
}

const void* DictionaryName(XmlNode node)
{
    // An attribute begins as a node does, up to its document.
    xmlNodePtr n = node.get();
    if (n == nullptr || (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE) || n->doc == nullptr ||
        n->doc->dict == nullptr || n->name == nullptr)
        return nullptr;
    // Only a name owned by the document's dictionary is returned, so two such names can be
    // compared by pointer; any other name gives null.
    return xmlDictOwns(n->doc->dict, n->name) == 1 ? n->name : nullptr;
}

void XPathNodeSetBuilder::Add(XmlNode node)
{
    // The add does not check for duplicates, so a node must not be added twice.
    xmlXPathNodeSetAddUnique(static_cast<xmlNodeSetPtr>(m_set), node.get());
}

namespace {

xmlXPathObjectPtr LookupNodeSet(void* data, const xmlChar* name, const xmlChar* namespaceUri)
{
    const auto& variables = *static_cast<const XPathNodeSetVariables*>(data);
    // A name with a namespace, a missing name or an empty callable finds no variable.
    if (!variables || namespaceUri != nullptr || name == nullptr)
        return nullptr;
    xmlNodeSetPtr set = xmlXPathNodeSetCreate(nullptr);
    if (set == nullptr)
        return nullptr;
    XPathNodeSetBuilder out(set);
    // When the callable knows no such variable, the set is freed and no value is returned.
    if (!variables(reinterpret_cast<const char*>(name), out)) {
        xmlXPathFreeNodeSet(set);
        return nullptr;
    }
    // The wrapper takes ownership of the set.
    return xmlXPathWrapNodeSet(set);
}

} // namespace

CXPathEvaluator::CXPathEvaluator() = default;
CXPathEvaluator::~CXPathEvaluator() = default;

XPathObjectPtr CXPathEvaluator::Evaluate(const CXPathQuery& query, XmlNode context,
                                        const XPathNodeSetVariables& variables, std::string& error)
{
    XmlErrorCapture capture;
    if (!PrepareKeptContext(m_context, context.get(), error))
        return nullptr;
    // The lookup points at the caller's variables, so it is installed only for this one evaluation
    // and removed right after; the lookup only reads them.
    xmlXPathRegisterVariableLookup(m_context.get(), LookupNodeSet, const_cast<XPathNodeSetVariables*>(&variables));
    // The query's compiled expression is used with this evaluator's own context, not the one kept
    // in the query.
    XPathObjectPtr result(xmlXPathCompiledEval(query.m_compiled.get(), m_context.get()));
    xmlXPathRegisterVariableLookup(m_context.get(), nullptr, nullptr);
    if (!result)
        error = MessageOf(capture, "the evaluation failed");
    return result;
}

std::optional<std::string> CXPathEvaluator::EvalString(const CXPathQuery& query, XmlNode context,
                                                      const XPathNodeSetVariables& variables, std::string& error)
{
    XPathObjectPtr result = Evaluate(query, context, variables, error);
    if (!result)
        return std::nullopt;
    return ResultToString(result.get());
}

std::optional<std::vector<XmlNode>> CXPathEvaluator::Select(const CXPathQuery& query, XmlNode context,
                                                            const XPathNodeSetVariables& variables,
                                                            std::string& error)
{
    return SelectedNodes(Evaluate(query, context, variables, error), error);
}
