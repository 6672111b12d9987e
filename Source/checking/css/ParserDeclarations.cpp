// The parser's declarations: "name: value [!important]" read token by token into terms.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "checking/css/ParserRun.h"
#include "platform/AsciiCase.h"

namespace css {

namespace {

// The token types that become Number terms, and so the only ones a preceding '+' or '-' joins.
bool IsNumeric(TokenType type)
{
    return type == TokenType::Number || type == TokenType::Percentage || type == TokenType::Dimension;
}

// The value of unsigned decimal digits with an optional fraction; infinite when too large.
double NumeralValue(std::string_view digits)
{
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    // from_chars reports overflow and underflow alike, so the whole part tells them apart: a
    // 400-digit integer becomes infinity, while a fraction with 400 leading zeros becomes 0.
    if (error == std::errc::result_out_of_range) {
        std::string_view whole = digits.substr(0, digits.find('.'));
        value = whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
    }
    return value;
}

} // namespace

// One declaration. Its value's terms are built as the tokens come: a function's arguments in a
// frame of their own, other brackets passed over. The first fault is kept; reading goes on to
// the declaration's end, building nothing more.
class Parser::Run::DeclarationReader {
public:
    // The frame vector belongs to the run and is reused; frame 0 is emptied so terms of an earlier
    // declaration never carry over.
    explicit DeclarationReader(Run& run) : m_run(run), m_frames(run.m_frames)
    {
        m_frames.resize(1);
        ValueFrame& value = m_frames.front();
        value.terms.clear();
        value.others = 0;
        value.op = 0;
        value.sign.reset();
    }

    void Visit(Kind kind, size_t level)
    {
        const Token& token = m_run.m_cur;
        if (m_failed)
            return;
        if (token.type == TokenType::BadString || token.type == TokenType::BadUri)
            return Fail(token.loc);
        // The name must be the first token and an identifier; blanks may come before the ':' but
        // nothing else may.
        switch (m_phase) {
        case Phase::Name:
            if (token.type != TokenType::Ident)
                return Fail(token.loc);
            m_run.m_name = m_run.m_tok.Value(token);
            m_nameLoc = token.loc;
            m_phase = Phase::Colon;
            return;
        case Phase::Colon:
            if (token.type == TokenType::Space)
                return;
            if (token.type != TokenType::Colon)
                return Fail(token.loc);
            m_phase = Phase::Value;
            return;
        case Phase::Value:
            break;
        }
        // Brackets other than functions, as in "[a]" or "(b)", give no terms; skipping ends at the
        // close of the opener's level.
        if (m_skipping) {
            if (kind == Kind::Close && level == m_skipLevel)
                m_skipping = false;
            return;
        }
        // Each level-0 token passes Important first, which takes "important" after "!" and fails
        // anything after "!important"; nested tokens skip it.
        if (token.type != TokenType::Space && level == 0 && !Important(token))
            return;
        if (token.type != TokenType::Space && !m_firstValue)
            m_firstValue = token.loc;
        // The '!' is counted and the word "important" is not, so Finish takes off one: "color:
        // !important" then has no value and is an error.
        m_valueTokens += token.type != TokenType::Space;
        ValueFrame& frame = m_frames.back();
        // Closers reaching here end a function frame; other brackets close in the skipping branch
        // above.
        if (kind == Kind::Close) {
            FinishFunction();
            return;
        }
        // A pending sign joins only a plain number: '-' then '5px' make one term at the sign's
        // location, while "- 5px" with a blank between counts the sign as an other.
        if (frame.sign) {
            const Token sign = *frame.sign;
            frame.sign.reset();
            if (kind == Kind::Plain && IsNumeric(token.type)) {
                Push(m_run.NumberTerm(&sign, token));
                return;
            }
            ++frame.others;
        }
        if (kind == Kind::Open) {
            // The function's frame takes the enclosing frame's pending operator, so in "a, f(x)"
            // the function term has op ','.
            if (token.type == TokenType::Function) {
                ValueFrame function;
                function.level = level;
                function.function.type = TermType::Function;
                function.function.loc = token.loc;
                function.function.text = m_run.m_tok.Value(token);
                function.function.op = frame.op;
                frame.op = 0;
                m_frames.push_back(std::move(function));
            } else {
                ++frame.others;
                m_skipping = true;
                m_skipLevel = level;
            }
            return;
        }
        Plain(token, level);
    }

    // After the declaration's last token: closes what the end of the input left open and
    // delivers the declaration, or reports its fault.
    void Finish()
    {
        // A name never followed by its ':' fails where the scan stopped.
        if (!m_failed && m_phase != Phase::Value)
            Fail(m_run.m_stopLoc);
        if (m_failed)
            return m_run.ConstructError(m_failLoc);
        // Functions left open by the end of the input close innermost first, so the declaration is
        // still delivered.
        while (m_frames.size() > 1)
            FinishFunction();
        // A stop during this declaration, such as the term limit, leaves it undelivered.
        if (m_run.m_stop)
            return;
        if (m_frames.back().sign)
            ++m_frames.back().others;
        // An empty value, or one of only "!important", is an error at its first token or where the
        // scan stopped.
        size_t valueTokens = m_valueTokens - (m_important == ImportantState::Word ? 1 : 0);
        if (valueTokens == 0)
            return m_run.ConstructError(m_firstValue.value_or(m_run.m_stopLoc));
        m_run.m_handler.Property(m_run.m_name, m_nameLoc, m_frames.front().terms, m_important == ImportantState::Word);
    }

private:
    enum class Phase : uint8_t { Name, Colon, Value };
    enum class ImportantState : uint8_t { None, Bang, Word };

    void Fail(const Location& loc)
    {
        m_failed = true;
        m_failLoc = loc;
    }

    // The "!important" that may end the value: false when token is dealt with here.
    bool Important(const Token& token)
    {
        switch (m_important) {
        case ImportantState::Word:
            Fail(token.loc); // something after "!important"
            return false;
        case ImportantState::Bang:
            if (token.type == TokenType::Ident && EqualsNoCase(m_run.m_tok.Value(token), "important")) {
                m_important = ImportantState::Word;
                return false;
            }
            m_important = ImportantState::None;
            break;
        case ImportantState::None:
            break;
        }
        if (m_run.IsDelim(token, '!'))
            m_important = ImportantState::Bang;
        return true;
    }

    void Push(Term term)
    {
        // When TakeTerm refuses, the parse is ending and the term is dropped.
        if (!m_run.TakeTerm())
            return;
        ValueFrame& frame = m_frames.back();
        term.op = frame.op;
        frame.op = 0;
        frame.terms.push_back(std::move(term));
    }

    void FinishFunction()
    {
        ValueFrame function = std::move(m_frames.back());
        m_frames.pop_back();
        // A trailing ',' or sign inside the function counts as an other, so "rgb(1,2,3,)" stays a
        // plain function; the function term itself counts toward the term limit.
        function.others += function.op != 0 || function.sign.has_value();
        function.function.args = std::move(function.terms);
        if (EqualsNoCase(function.function.text, "rgb"))
            MakeRgbFunction(function.function, function.others);
        if (m_run.TakeTerm())
            m_frames.back().terms.push_back(std::move(function.function));
    }

    void Plain(const Token& token, size_t level)
    {
        ValueFrame& frame = m_frames.back();
        Term term;
        term.loc = token.loc;
        switch (token.type) {
        case TokenType::Space:
            return;
        case TokenType::Delim: {
            char c = m_run.m_tok.Text()[token.start];
            // ',' and '/' become the next term's op, and two in a row count as an other: "a,,b"
            // gives b op ',' and one other.
            if (c == ',' || c == '/') {
                frame.others += frame.op != 0;
                frame.op = c;
            } else if (c == '+' || c == '-') {
                frame.sign = token;
            } else {
                ++frame.others;
            }
            return;
        }
        case TokenType::Number:
        case TokenType::Percentage:
        case TokenType::Dimension:
            return Push(m_run.NumberTerm(nullptr, token));
        case TokenType::Ident:
        case TokenType::String:
        case TokenType::Uri:
            term.type = token.type == TokenType::Ident    ? TermType::Ident
                        : token.type == TokenType::String ? TermType::String
                                                          : TermType::Uri;
            term.text = m_run.m_tok.Value(token);
            return Push(std::move(term));
        case TokenType::Hash:
            term.type = TermType::Hash;
            term.text = m_run.m_tok.Value(token);
            term.rgb = Rgb::FromHex(term.text);
            return Push(std::move(term));
        case TokenType::UnicodeRange:
            term.type = TermType::UnicodeRange;
            term.text = m_run.m_tok.Raw(token);
            return Push(std::move(term));
        case TokenType::RightParen:
        case TokenType::RightBracket:
        case TokenType::Cdo:
        case TokenType::Cdc:
            // Not part of a value at its own level (a closer here closes nothing).
            if (level == 0)
                return Fail(token.loc);
            ++frame.others;
            return;
        default:
            ++frame.others;
            return;
        }
    }

    Run& m_run;
    Phase m_phase = Phase::Name;
    bool m_failed = false;
    Location m_failLoc;
    Location m_nameLoc;
    std::optional<Location> m_firstValue;
    size_t m_valueTokens = 0; // tokens of the value other than white space
    ImportantState m_important = ImportantState::None;
    bool m_skipping = false; // inside brackets that give no terms
    size_t m_skipLevel = 0;
    std::vector<ValueFrame>& m_frames; // the value, then each open function
};

void Parser::Run::ParseDeclaration()
{
    DeclarationReader reader(*this);
    // Abort means the parse stopped: the declaration is neither delivered nor reported.
    Stop stop = Scan(ScanRule{true, Brace::Nest, true}, [&](Kind kind, size_t level) { reader.Visit(kind, level); });
    if (stop != Stop::Abort)
        reader.Finish();
}

// The numeral is the sign, only when one was given, then the token's digits; the unit comes from
// Unit for percentages and dimensions. A '-' before 5px gives numeral "-5" and value -5, located
// at the sign.
Term Parser::Run::NumberTerm(const Token* sign, const Token& token) const
{
    Term term;
    term.type = TermType::Number;
    term.loc = sign != nullptr ? sign->loc : token.loc;
    std::string_view digits = m_tok.Text().substr(token.valueStart, token.valueEnd - token.valueStart);
    char signChar = sign != nullptr ? m_tok.Text()[sign->start] : '+';
    if (sign != nullptr)
        term.number.numeral += signChar;
    term.number.numeral += digits;
    if (token.type != TokenType::Number)
        term.number.unit = m_tok.Unit(token);
    double value = NumeralValue(digits);
    term.number.value = signChar == '-' ? -value : value;
    return term;
}

// rgb() of exactly three integers or three percentages, separated by commas: the colour.
void Parser::Run::MakeRgbFunction(Term& term, size_t others)
{
    const std::vector<Term>& args = term.args;
    // Any other, a leading operator or a separator other than ',' rejects: "rgb(1 2 3)" stays a
    // plain function.
    if (others != 0 || args.size() != 3 || args[0].op != 0 || args[1].op != ',' || args[2].op != ',')
        return;
    bool integers = true;
    bool percentages = true;
    for (const Term& arg : args) {
        bool number = arg.type == TermType::Number;
        // All three must share a kind: "rgb(1.5, 2, 3)" has a point and "rgb(1, 50%, 2)" mixes
        // kinds, so both stay plain functions.
        integers = integers && number && arg.number.unit.empty() && arg.number.numeral.find('.') == std::string::npos;
        percentages = percentages && number && arg.number.unit == "%";
    }
    if (!integers && !percentages)
        return;
    auto channel = [&](const Term& arg) {
        // Integers clamp to 0..255 and percentages scale after clamping to 0..100: 300 gives 255,
        // -4 gives 0, and 50% gives lround(127.5) = 128.
        double value = arg.number.value;
        if (integers)
            return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
        return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 100.0) * 255.0 / 100.0));
    };
    term.type = TermType::RgbFunction;
    term.rgb = Rgb{channel(args[0]), channel(args[1]), channel(args[2])};
}

} // namespace css
