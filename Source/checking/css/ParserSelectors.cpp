// The parser's rule sets: the selector group read token by token into records, then the
// declaration block.
#include "checking/css/ParserRun.h"

namespace css {

// A selector group: selectors of simple selectors (a type or '*' and any of .class, #id,
// [attr], [attr op value], :pseudo, ::pseudo, :pseudo(...)) joined by white space, '>', '+' or
// '~', separated by ','. The first token that does not fit is kept as the fault; the rest of
// the prelude is only read to its end.
class Parser::Run::SelectorReader {
public:
    // Writes straight into the run's shared selector list and clears it first, so nothing from an
    // earlier rule set survives. The records later passed to StartSelector and EndSelector are
    // this same vector.
    explicit SelectorReader(Run& run) : m_run(run), m_selectors(run.m_selectors) { m_selectors.clear(); }

    // Scan calls this once for each token of the prelude while that token is m_cur, and passes the
    // bracket kind and level from its own stack. After the first fault every later token is
    // ignored, so only that fault's location is kept, while Scan still reads on to the '{'.
    void Visit(Kind kind, size_t level)
    {
        if (m_failed)
            return;
        const Token& token = m_run.m_cur;
        switch (m_state) {
        // Leading white space is skipped here, including white space after ',' or a combinator. A
        // token that cannot begin a simple selector (for example a '>' before any selector) is the
        // fault.
        case State::Start:
            if (token.type == TokenType::Space)
                return;
            if (!BeginSimple(token, kind))
                Fail(token.loc);
            return;
        // A further '.', '#', ':' or '[' extends the same simple selector ("a.b#c"). White space
        // only moves to Spaced, because it may be a descendant combinator or just padding before
        // '>' or ','.
        case State::Compound:
            if (Additional(token, kind))
                return;
            if (token.type == TokenType::Space) {
                m_state = State::Spaced;
                return;
            }
            return Between(token);
        // Here m_pending is always None, because Between moves to Start. A simple selector after
        // white space therefore becomes a descendant: in "a b", b gets Combinator::Descendant.
        case State::Spaced:
            if (token.type == TokenType::Space)
                return;
            if (BeginSimple(token, kind, Combinator::Descendant))
                return;
            return Between(token);
        // Only an identifier may follow '.'. The class record takes the location of the '.', which
        // is kept in m_extraLoc, not the location of the name.
        case State::Dot:
            if (token.type != TokenType::Ident)
                return Fail(token.loc);
            AddExtra(AdditionalKind::Class, token, m_extraLoc);
            m_state = State::Compound;
            return;
        // "::" can only be reached from a single ':', so a third colon is a fault. Both ':' and
        // '::' produce a Pseudo record, so the record does not tell them apart.
        case State::Colon:
        case State::DoubleColon:
            if (token.type == TokenType::Colon && m_state == State::Colon) {
                m_state = State::DoubleColon;
                return;
            }
            if (token.type == TokenType::Ident) {
                AddExtra(AdditionalKind::Pseudo, token, m_extraLoc);
                m_state = State::Compound;
                return;
            }
            // A function token such as "not(" is an opener. Its level is remembered so that only
            // its own ')' ends the arguments.
            if (token.type == TokenType::Function) {
                AddExtra(AdditionalKind::Pseudo, token, m_extraLoc);
                m_state = State::PseudoArguments;
                m_argumentsLevel = level;
                return;
            }
            return Fail(token.loc);
        case State::PseudoArguments:
            // Any balanced contents.
            if (token.type == TokenType::BadString || token.type == TokenType::BadUri)
                return Fail(token.loc);
            // Scan reports a closer at the same level its opener had, so a nested pair inside the
            // arguments ("not(:is(a))") does not end them early.
            if (kind == Kind::Close && level == m_argumentsLevel)
                m_state = State::Compound;
            return;
        // White space after '[' is allowed. The attribute record is made from the name, located at
        // the '['.
        case State::AttributeName:
            if (token.type == TokenType::Space)
                return;
            if (token.type != TokenType::Ident)
                return Fail(token.loc);
            AddExtra(AdditionalKind::Attribute, token, m_extraLoc);
            m_state = State::AttributeOperator;
            return;
        case State::AttributeOperator:
            if (token.type == TokenType::Space)
                return;
            // "[name]" with no operator ends here. A closer can only be the ']', because '[' is
            // innermost and any opener in this state fails below.
            if (kind == Kind::Close) {
                m_state = State::Compound;
                return;
            }
            // Accepts "=", "~=", "|=", "^=", "$=" and "*=". Neither the operator nor the later
            // value is recorded.
            if (m_run.IsDelim(token, '=') || token.type == TokenType::Includes || token.type == TokenType::DashMatch ||
                token.type == TokenType::PrefixMatch || token.type == TokenType::SuffixMatch ||
                token.type == TokenType::SubstringMatch) {
                m_state = State::AttributeValue;
                return;
            }
            return Fail(token.loc);
        case State::AttributeValue:
            if (token.type == TokenType::Space)
                return;
            if (token.type != TokenType::Ident && token.type != TokenType::String)
                return Fail(token.loc);
            m_state = State::AttributeEnd;
            return;
        // After the value only white space and the ']' may come, so "[a=b c]" fails at c.
        case State::AttributeEnd:
            if (token.type == TokenType::Space)
                return;
            if (kind != Kind::Close)
                return Fail(token.loc);
            m_state = State::Compound;
            return;
        }
    }

    // At the '{' after the prelude: whether the group is whole; else the fault's location.
    bool Whole(Location& failLoc)
    {
        // A prelude that stops in Start is incomplete, for example an empty one, "a," or "a >". So
        // is one that stops inside an additional selector, such as "a." or "a[b". Its fault is
        // placed at m_stopLoc, the '{'. This is what keeps an accepted group non-empty.
        if (!m_failed && m_state != State::Compound && m_state != State::Spaced)
            Fail(m_run.m_stopLoc);
        failLoc = m_failLoc;
        return !m_failed;
    }

    bool Failed() const { return m_failed; }
    const Location& FailLoc() const { return m_failLoc; }

private:
    enum class State : uint8_t {
        Start,    // a simple selector must come (first, after ',' or after a combinator)
        Compound, // after a type or an additional selector
        Spaced,   // after white space that follows a simple selector
        Dot,      // after '.'
        Colon,    // after ':'
        DoubleColon,
        PseudoArguments, // inside :name( ... )
        AttributeName,   // after '['
        AttributeOperator,
        AttributeValue,
        AttributeEnd,
    };

    void Fail(const Location& loc)
    {
        m_failed = true;
        m_failLoc = loc;
    }

    // A simple selector's first token; false when token cannot begin one.
    bool BeginSimple(const Token& token, Kind kind, Combinator combinator = Combinator::None)
    {
        // A type is an identifier or '*'. A token that can start an additional selector instead
        // starts a simple selector with an empty type, as in ".x".
        bool type = token.type == TokenType::Ident || m_run.IsDelim(token, '*');
        bool extra = token.type == TokenType::Hash || m_run.IsDelim(token, '.') || token.type == TokenType::Colon ||
                     (kind == Kind::Open && token.type == TokenType::LeftBracket);
        if (!type && !extra)
            return false;
        // The first simple selector of each selector opens a new Selector record at its token, and
        // its combinator is always None.
        if (m_newSelector) {
            m_selectors.emplace_back().loc = token.loc;
            m_newSelector = false;
            combinator = Combinator::None;
        } else if (m_pending != Combinator::None) {
            combinator = m_pending;
        }
        m_pending = Combinator::None;
        SimpleSelector& simple = m_selectors.back().chain.emplace_back();
        simple.combinator = combinator;
        simple.loc = token.loc;
        m_state = State::Compound;
        // The identifier is decoded through Value, so escapes are resolved. Any other token goes
        // to Additional, which records an '#id' or moves into Dot, Colon or AttributeName.
        if (type)
            simple.type = token.type == TokenType::Ident ? m_run.m_tok.Value(token) : "*";
        else
            Additional(token, kind);
        return true;
    }

    // An additional selector's first token; false when token is none.
    bool Additional(const Token& token, Kind kind)
    {
        // A hash is a whole id selector in one token. The other kinds need later tokens, so their
        // start is saved in m_extraLoc for the record made then.
        if (token.type == TokenType::Hash) {
            AddExtra(AdditionalKind::Id, token, token.loc);
            return true;
        }
        m_extraLoc = token.loc;
        if (m_run.IsDelim(token, '.'))
            m_state = State::Dot;
        else if (token.type == TokenType::Colon)
            m_state = State::Colon;
        else if (kind == Kind::Open && token.type == TokenType::LeftBracket)
            m_state = State::AttributeName;
        else
            return false;
        return true;
    }

    // After a simple selector and its white space: a combinator or ','.
    void Between(const Token& token)
    {
        // ',' starts a new selector after the next simple selector. '>', '+' or '~' waits in
        // m_pending until then. Any other token, such as ')' in "a)", is the fault.
        if (m_run.IsDelim(token, ',')) {
            m_newSelector = true;
            m_state = State::Start;
        } else if (m_run.IsDelim(token, '>') || m_run.IsDelim(token, '+') || m_run.IsDelim(token, '~')) {
            char c = m_run.m_tok.Text()[token.start];
            m_pending = c == '>' ? Combinator::Child : c == '+' ? Combinator::Adjacent : Combinator::Sibling;
            m_state = State::Start;
        } else {
            Fail(token.loc);
        }
    }

    void AddExtra(AdditionalKind kind, const Token& name, const Location& loc)
    {
        // This appends to the last simple selector of the last selector. Every state that reaches
        // here follows a BeginSimple that created them.
        m_selectors.back().chain.back().additional.push_back(AdditionalSelector{kind, m_run.m_tok.Value(name), loc});
    }

    Run& m_run;
    SelectorList& m_selectors;
    State m_state = State::Start;
    bool m_newSelector = true;
    Combinator m_pending = Combinator::None;
    bool m_failed = false;
    Location m_failLoc;
    Location m_extraLoc; // where the additional selector being read began
    size_t m_argumentsLevel = 0;
};

void Parser::Run::ParseRuleSet(bool topLevel)
{
    SelectorReader reader(*this);
    // A ';' does not end a prelude; it is just a token that makes the group fail. A '}' ends the
    // prelude only inside a block, not at top level.
    Stop stop = Scan(ScanRule{false, Brace::StopBefore, !topLevel},
                     [&](Kind kind, size_t level) { reader.Visit(kind, level); });
    switch (stop) {
    case Stop::Abort:
        return;
    case Stop::OpenBrace:
        break;
    case Stop::CloseBrace:
        // A rule set inside a block is cut off by that block's '}'. The error goes to the first
        // fault, or to the '}' when the selectors read so far had none.
        ConstructError(reader.Failed() ? reader.FailLoc() : m_stopLoc);
        return;
    default:
        // Scan never returns Semicolon here, because semicolonEnds is false, and never returns
        // BlockDone, because brace is StopBefore. So this case is only the end of input.
        ReportEnd();
        return;
    }
    Location failLoc;
    if (!reader.Whole(failLoc)) {
        // Even a faulty group has its block skipped, so the next statement begins after it. The
        // error is raised only if the skip did not end the parse.
        SkipBlock();
        if (!m_stop)
            ConstructError(failLoc);
        return;
    }
    if (!EnterBlock())
        return;
    // Once any rule set is accepted, a later @import is no longer allowed.
    m_importsAllowed = false;
    m_handler.StartSelector(m_selectors);
    ParseDeclarations();
    LeaveBlock();
    m_handler.EndSelector(m_selectors);
}

} // namespace css
