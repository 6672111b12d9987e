// The recording script tree builder and its rendering.
#include "RecordingParser.h"

#include <memory>
#include <sstream>
#include <utility>

#include "foundation/Error.h"
#include "scanners/JSgram.h"
#include "support/EscapedText.h"

namespace script_test {
namespace {

// Wraps text in double quotes after EscapedText escapes it with '"' as the quote character. The
// scanner tests expect a newline as \n and a NUL as \x00 in this form.
std::string Quoted(std::string_view text)
{
    return "\"" + EscapedText(text, '"') + "\"";
}

// The page model's view of the calls: pending text goes under the element that is current when
// the next element opens or closes, next to a text right before it.
struct Node {
    // An empty name marks a text node; both Flush and Render test name.empty().
    std::string name;
    // Set by Open, and overwritten by Position while the element is current.
    int line = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<Node>> children; // a null name: a text
    std::string text;
};

// Rebuilds the tree from replayed calls using a stack of open elements. Text waits in m_pending
// and is placed only when the next Open, Close or Render flushes it. As a result, text appended
// just before a close lands inside the closing element, and text before an open lands in the
// parent.
class TreeRenderer {
public:
    // The root sits at the bottom of the stack and is never popped. With nothing open, Close,
    // Attribute and Position leave it unchanged.
    TreeRenderer() { m_stack.push_back(&m_root); }

    void Open(const std::string& name, int line, const std::string* text)
    {
        // Pending text is flushed under the parent before the new element is pushed. The opening
        // text then waits in m_pending, so Open("x", 3, "a") followed by Close renders x@3("a").
        Flush();
        auto node = std::make_unique<Node>();
        node->name = name;
        node->line = line;
        Node* raw = node.get();
        m_stack.back()->children.push_back(std::move(node));
        m_stack.push_back(raw);
        if (text != nullptr)
            m_pending += *text;
    }
    void Close()
    {
        Flush();
        // An extra Close with only the root left still flushes but pops nothing, so unbalanced
        // calls still render.
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }
    void Append(const std::string& text) { m_pending += text; }
    void Attribute(const std::string& name, const std::string& value)
    {
        if (m_stack.size() > 1)
            m_stack.back()->attributes.emplace_back(name, value);
    }
    void Position(int line)
    {
        if (m_stack.size() > 1)
            m_stack.back()->line = line;
    }
    std::string Render()
    {
        Flush();
        std::string out;
        RenderChildren(m_root, out);
        return out;
    }

private:
    // Adjacent texts merge. If the current element's last child is already a text, the pending
    // text is appended to it rather than added as a second node, so consecutive flushes render as
    // one quoted string.
    void Flush()
    {
        if (m_pending.empty())
            return;
        Node* current = m_stack.back();
        if (!current->children.empty() && current->children.back()->name.empty())
            current->children.back()->text += m_pending;
        else {
            auto text = std::make_unique<Node>();
            text->text = m_pending;
            current->children.push_back(std::move(text));
        }
        m_pending.clear();
    }
    static void RenderChildren(const Node& node, std::string& out)
    {
        for (size_t i = 0; i < node.children.size(); ++i) {
            if (i > 0)
                out += ' ';
            Render(*node.children[i], out);
        }
    }
    static void Render(const Node& node, std::string& out)
    {
        if (node.name.empty()) {
            out += Quoted(node.text);
            return;
        }
        out += node.name + "@" + std::to_string(node.line);
        if (!node.attributes.empty()) {
            out += '{';
            for (size_t i = 0; i < node.attributes.size(); ++i)
                out += (i > 0 ? "," : "") + node.attributes[i].first + "=" + node.attributes[i].second;
            out += '}';
        }
        out += '(';
        RenderChildren(node, out);
        out += ')';
    }

    // The root is never rendered itself, only its children, so its empty name does not make it a
    // text.
    Node m_root;
    // Points at Nodes held through m_root's unique_ptr children. Moving a unique_ptr into a vector
    // does not move its Node, so these pointers keep pointing at the same elements.
    std::vector<Node*> m_stack;
    std::string m_pending;
};

// A null view and an empty view both become an empty string here, so callers that need the
// difference record nullText separately.
std::string Text(std::string_view text)
{
    return std::string(text);
}

} // namespace

std::string TokenName(int token)
{
    // Codes from T_identifier to T_op_assign index this list by offset, so it must follow the
    // grammar's order; the static_assert checks only its length.
    static const char* const kNames[] = {
        "T_identifier", "T_reservedWord", "T_null", "T_true", "T_false", "T_this", "T_int", "T_float",
        "T_string", "T_break", "T_case", "T_continue", "T_default", "T_delete", "T_do", "T_each", "T_else",
        "T_for", "T_function", "T_if", "T_in", "T_new", "T_return", "T_switch", "T_typeof", "T_var",
        "T_while", "T_with", "T_op_or", "T_op_and", "T_op_eq", "T_op_ne", "T_op_pp", "T_op_mm",
        "T_op_shl", "T_op_shr", "T_op_lte", "T_op_gte", "T_op_assign"};
    static_assert(std::size(kNames) == T_op_assign - T_identifier + 1);
    // 0 is end of file, 1 to 127 is a single character shown quoted, and any other code prints as
    // '?' plus its number.
    if (token == 0)
        return "end of file";
    if (token >= T_identifier && token <= T_op_assign)
        return kNames[token - T_identifier];
    if (token > 0 && token < 128)
        return std::string("'") + static_cast<char>(token) + "'";
    return "?" + std::to_string(token);
}

void RecordingParser::Record(Call call)
{
    m_calls.push_back(std::move(call));
}

void RecordingParser::Opened()
{
    // The check comes before counting: with FailBeyondDepth(2), the third nested open throws and
    // m_depth stays at 2. The error is thrown as a pointer, which is what the tests catch.
    if (m_failBeyond >= 0 && m_depth + 1 > m_failBeyond)
        throw new CMsgError("builder failure", 0xE000A, QV_SOURCE_FILE, __LINE__);
    ++m_depth;
    if (m_depth > m_mostDepth)
        m_mostDepth = m_depth;
}

void RecordingParser::Closed()
{
    // There is no floor at zero. A close without an open drives depth negative, and m_leastDepth
    // records how far it went.
    --m_depth;
    if (m_depth < m_leastDepth)
        m_leastDepth = m_depth;
}

void RecordingParser::ReportError(const char* message)
{
    std::string_view token = GetTokenText();
    Call call{kReportError, "error", GetTokenLocation().first_line, message};
    // A null view is recorded as "(null)", so it can be told apart from an empty token text.
    call.tokenText = token.data() != nullptr ? std::string(token) : "(null)";
    Record(std::move(call));
}

int RecordingParser::NextToken(JsValue* value, JsLocation* location)
{
    // The base scanner runs first, then the token is recorded with its name and first line. At end
    // of file (0), value's text is not read and the record's text stays empty.
    int token = CJScriptParser::NextToken(value, location);
    Call call{kNextToken, TokenName(token), location->first_line, token != 0 ? Text(value->text) : ""};
    call.token = token;
    Record(std::move(call));
    return token;
}

void RecordingParser::RecordLink(std::string_view text, LinkType type)
{
    Record({kRecordLink, std::to_string(static_cast<int>(type)), 0, Text(text)});
}

void RecordingParser::Comment(const JsLocation& location, std::string_view text)
{
    // Tokens lists only kComment calls, so comments appear in Scan output only when not composed.
    if (m_composed)
        return CJScriptParser::Comment(location, text);
    Record({kComment, "comment", location.first_line, Text(text)});
}

void RecordingParser::Leaf(const char* name, const JsLocation& location, std::string_view text)
{
    if (m_composed)
        return CJScriptParser::Leaf(name, location, text);
    // Opened then Closed makes a leaf count toward MostDepth, and it can trigger the
    // FailBeyondDepth throw before anything is recorded.
    Opened();
    Closed();
    Record({kLeaf, name, location.first_line, Text(text)});
}

void RecordingParser::AppendText(std::string_view text)
{
    Call call{kAppendText, "", 0, Text(text)};
    // Tokens skips null appended texts, while Tree appends them as empty text.
    call.nullText = text.data() == nullptr;
    Record(std::move(call));
}

void RecordingParser::Attribute(const char* name, std::string_view value)
{
    Record({kAttribute, name, 0, Text(value)});
}

void RecordingParser::Open(const char* name, const JsLocation& location, std::string_view text)
{
    // Opened runs first, so a depth failure throws before this call is recorded.
    Opened();
    Call call{kOpen, name, location.first_line, Text(text)};
    call.nullText = text.data() == nullptr;
    Record(std::move(call));
}

void RecordingParser::Close(const char* name)
{
    // Tree ignores the closed name; only the pop matters.
    Closed();
    Record({kClose, name});
}

void RecordingParser::OpenStatement(const JsLocation& location)
{
    if (m_composed)
        return CJScriptParser::OpenStatement(location);
    Opened();
    Record({kOpenStatement, "statement", location.first_line});
}

void RecordingParser::SetPosition(const JsLocation& location)
{
    // Only the line is kept; Tree moves the current element's line to it.
    Record({kSetPosition, "", location.first_line});
}

void RecordingParser::CloseStatement()
{
    if (m_composed)
        return CJScriptParser::CloseStatement();
    Closed();
    Record({kCloseStatement, "statement"});
}

void RecordingParser::LogError()
{
    // Only the current token's line is kept, and Tree ignores it.
    Record({kLogError, "", GetTokenLocation().first_line});
}

std::vector<std::string> RecordingParser::Errors() const
{
    std::vector<std::string> errors;
    for (const Call& call : m_calls)
        if (call.op == kReportError)
            errors.push_back(call.text);
    return errors;
}

std::string RecordingParser::Tree() const
{
    // Replays every call in order. Errors, comments and leaves become childless elements with
    // their text inside. kNextToken, kRecordLink and kLogError leave no trace.
    TreeRenderer tree;
    for (const Call& call : m_calls) {
        switch (call.op) {
        case kReportError:
        case kComment:
        case kLeaf:
            tree.Open(call.name, call.line, &call.text);
            tree.Close();
            break;
        case kAppendText:
            tree.Append(call.text);
            break;
        case kAttribute:
            tree.Attribute(call.name, call.text);
            break;
        case kOpen:
            tree.Open(call.name, call.line, call.nullText ? nullptr : &call.text);
            break;
        case kOpenStatement:
            tree.Open(call.name, call.line, nullptr);
            break;
        case kClose:
        case kCloseStatement:
            tree.Close();
            break;
        case kSetPosition:
            tree.Position(call.line);
            break;
        case kNextToken:
        case kRecordLink:
        case kLogError:
            break;
        }
    }
    return tree.Render();
}

std::string RecordingParser::Tokens() const
{
    std::string out;
    for (const Call& call : m_calls) {
        std::string item;
        // Three kinds of calls render, in arrival order: tokens other than end of file, comments,
        // and non-null appended texts. A code below T_identifier, such as ';', prints without
        // text, as ';'@1.
        if (call.op == kNextToken && call.token != 0)
            item = call.name + (call.token >= T_identifier ? Quoted(call.text) : "") + "@" + std::to_string(call.line);
        else if (call.op == kComment)
            item = "comment" + Quoted(call.text) + "@" + std::to_string(call.line);
        else if (call.op == kAppendText && !call.nullText)
            item = "text" + Quoted(call.text);
        else
            continue;
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

ScriptRun::ScriptRun(std::string script, bool composed)
    : m_stream(OpenTextStream(std::move(script))), m_parser(m_stream.get(), composed)
{
}

ScriptRun::ScriptRun(std::string script, FailAfter failAfter)
    : m_stream(OpenFailingStream(std::move(script), failAfter.bytes)), m_parser(m_stream.get())
{
}

ParseResult ScriptRun::Parse()
{
    ParseResult outcome;
    // Only CError pointers are caught, and any other exception propagates. If Parse throws, result
    // stays -1.
    try {
        outcome.result = m_parser.Parse();
    } catch (CError* error) {
        CErrorHolder held(error);
        outcome.threw = true;
        outcome.errorCode = held->GetCode();
        outcome.errorText = held->GetText();
    }
    return outcome;
}

std::string ScriptRun::Scan()
{
    JsValue value;
    JsLocation location;
    // The loop body is empty because the overridden NextToken already records each token.
    while (m_parser.NextToken(&value, &location) != 0) {
    }
    return m_parser.Tokens();
}

} // namespace script_test
