// The style-sheet parser: statements, blocks, at-rules and recovery. Declarations and selectors
// are read in ParserDeclarations.cpp and ParserSelectors.cpp.
#include "checking/css/Parser.h"

#include "checking/css/ParserRun.h"
#include "foundation/TextConvert.h"
#include "platform/AsciiCase.h"
#include "platform/FileContents.h"

namespace css {

namespace {

// The UTF-8 byte-order mark; it is dropped before decoding, so offset 0 is the first character
// after it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A string that met a line end or a malformed url(); one in an at-rule's prelude makes that
// at-rule an error.
bool IsBad(TokenType type)
{
    return type == TokenType::BadString || type == TokenType::BadUri;
}

} // namespace

// ---- Parser ----------------------------------------------------------------------------------

Parser::Parser(std::string text) : m_text(std::move(text)) {}

Parser::~Parser() = default;

std::unique_ptr<Parser> Parser::FromFile(const std::string& path)
{
    std::string bytes;
    if (ReadFileContents(path, bytes) != 0)
        return nullptr;
    return FromBuffer(bytes);
}

std::unique_ptr<Parser> Parser::FromBuffer(std::string_view bytes)
{
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    // No charset name is passed, so "@charset" plays no part here; the decoded string is what
    // every Location offset indexes.
    return std::unique_ptr<Parser>(new Parser(CharsetToUtf8("", bytes)));
}

// m_run points at the stack Run only while Parse runs, so callbacks asking CurrentLocation see the
// live position; Detach clears it even when a callback throws. m_endLocation is set only after a
// normal finish.
void Parser::Parse(Handler& handler)
{
    if (m_parsed)
        return;
    m_parsed = true;
    Run run(m_text, handler, m_maxTerms);
    m_run = &run;
    struct Detach {
        Parser* parser;
        ~Detach() { parser->m_run = nullptr; }
    } detach{this};
    run.Go();
    m_endLocation = run.Current();
}

Location Parser::CurrentLocation() const
{
    return m_run != nullptr ? m_run->Current() : m_endLocation;
}

std::string_view Parser::InputFrom(int64_t offset) const
{
    // With 10 bytes of text, InputFrom(-3) is all 10 bytes, and InputFrom(10) and InputFrom(99)
    // are empty.
    if (offset < 0)
        offset = 0;
    if (static_cast<uint64_t>(offset) >= m_text.size())
        return {};
    return std::string_view(m_text).substr(static_cast<size_t>(offset));
}

int64_t Parser::BytesLeft(int64_t offset) const
{
    return static_cast<int64_t>(InputFrom(offset).size());
}

// ---- Parser::Run: statements and recovery ------------------------------------------------------

Parser::Run::Run(std::string_view text, Handler& handler, size_t maxTerms)
    : m_tok(text), m_handler(handler), m_maxTerms(maxTerms)
{}

Location Parser::Run::Current() const
{
    return m_inError ? m_errorLoc : m_cur.loc;
}

void Parser::Run::Go()
{
    // EndDocument comes even after an unrecoverable error or the term limit, so the two pair
    // unless a callback throws.
    m_handler.StartDocument();
    Advance();
    ParseStatements(true);
    // A comment left open between statements.
    if (!m_stop && m_tok.OpenAtEnd())
        ReportEnd();
    m_handler.EndDocument();
}

void Parser::Run::Advance()
{
    do
        m_cur = m_tok.Next();
    while (m_cur.type == TokenType::Comment);
}

// Calls the handler's error callback with CurrentLocation() answering loc.
void Parser::Run::Notify(const Location& loc, void (Handler::*callback)())
{
    m_errorLoc = loc;
    m_inError = true;
    // Clear resets m_inError whether the callback returns or throws, so CurrentLocation goes back
    // to the token position.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_inError};
    (m_handler.*callback)();
}

void Parser::Run::RaiseError(const Location& loc)
{
    // Once m_stop is set, no more Error() calls are made while the loops unwind.
    if (!m_stop)
        Notify(loc, &Handler::Error);
}

void Parser::Run::ConstructError(const Location& loc)
{
    RaiseError(loc);
    // The construct ran to the end of the input: that end needs no error of its own.
    if (m_cur.type == TokenType::End)
        m_endReported = true;
}

void Parser::Run::ReportEnd()
{
    // One end-of-input error per parse, however many open constructs reach it, placed at the
    // unterminated string or comment when there is one, else at the current token.
    if (m_stop || m_endReported)
        return;
    m_endReported = true;
    RaiseError(m_tok.OpenAtEnd().value_or(m_cur.loc));
}

void Parser::Run::Unrecoverable(const Location& loc)
{
    if (m_stop)
        return;
    // m_stop is set first so every loop returns at its next check; only the first call notifies.
    m_stop = true;
    Notify(loc, &Handler::UnrecoverableError);
}

bool Parser::Run::TakeTerm()
{
    if (m_stop)
        return false;
    // With m_maxTerms 3, the fourth call sets m_stop, calls TermLimit and returns false, ending
    // the parse without an Error(); 0 means no bound.
    if (m_maxTerms != 0 && m_terms >= m_maxTerms) {
        m_stop = true;
        m_handler.TermLimit();
        return false;
    }
    ++m_terms;
    return true;
}

Parser::Run::Stop Parser::Run::Skip(ScanRule rule)
{
    return Scan(rule, [](Kind, size_t) {});
}

bool Parser::Run::EnterBlock()
{
    // At depth 256 another block exceeds kMaxNesting and ends the parse; otherwise Advance steps
    // over the opening token.
    if (m_depth + 1 > kMaxNesting) {
        Unrecoverable(m_cur.loc);
        return false;
    }
    Advance();
    ++m_depth;
    return true;
}

void Parser::Run::LeaveBlock()
{
    --m_depth;
    // The '}' is consumed only when present: at the end of the input or after a stop, the block
    // just closes.
    if (!m_stop && m_cur.type == TokenType::RightBrace)
        Advance();
}

void Parser::Run::SkipBlock()
{
    Skip(ScanRule{false, Brace::EndAfterBlock, false});
}

void Parser::Run::ParseStatements(bool topLevel)
{
    for (;;) {
        if (m_stop)
            return;
        switch (m_cur.type) {
        case TokenType::End:
            return;
        case TokenType::Space:
            Advance();
            continue;
        case TokenType::Cdo:
        case TokenType::Cdc:
            if (topLevel) {
                Advance();
                continue;
            }
            break;
        case TokenType::RightBrace:
            // Inside a block a '}' returns so the caller closes the block; at top level it falls
            // through to ParseRuleSet.
            if (!topLevel)
                return;
            break;
        case TokenType::AtKeyword:
            ParseAtRule(topLevel);
            continue;
        default:
            break;
        }
        ParseRuleSet(topLevel);
    }
}

void Parser::Run::ParseDeclarations()
{
    // The '}' is left for LeaveBlock; the end of the input inside the block gives its one error
    // through ReportEnd.
    for (;;) {
        if (m_stop)
            return;
        switch (m_cur.type) {
        case TokenType::End:
            ReportEnd();
            return;
        case TokenType::RightBrace:
            return;
        case TokenType::Space:
        case TokenType::Semicolon:
            Advance();
            continue;
        case TokenType::AtKeyword:
            SkipAtRuleInBlock();
            continue;
        default:
            ParseDeclaration();
            continue;
        }
    }
}

void Parser::Run::SkipAtRuleInBlock()
{
    // Skipped without error, except "@import", which is reported at its keyword; Abort means the
    // parse already stopped.
    Location at = m_cur.loc;
    bool import = EqualsNoCase(m_tok.Value(m_cur), "import");
    Advance();
    if (Skip(ScanRule{true, Brace::EndAfterBlock, true}) == Stop::Abort)
        return;
    if (import)
        ConstructError(at);
}

void Parser::Run::ParseAtRule(bool topLevel)
{
    std::string name = LowerAsciiCopy(m_tok.Value(m_cur));
    if (name == "media")
        ParseMedia(topLevel);
    else if (name == "import")
        ParseImport(topLevel);
    else if (name == "charset")
        ParseCharset(topLevel);
    else if (name == "page" || name == "font-face")
        ParseDeclarationAtRule(topLevel);
    else
        SkipAtRule(topLevel);
}

void Parser::Run::SkipAtRule(bool topLevel)
{
    // Skipped to their ';' or through their block; only an end of input inside them gives an
    // error.
    Advance();
    if (Skip(ScanRule{true, Brace::EndAfterBlock, !topLevel}) == Stop::End)
        ReportEnd();
}

namespace {

// A media list read token by token: parts split at commas of its own level; a part of one
// identifier is that medium, any other part its text with white-space runs made one blank.
class MediaReader {
public:
    MediaReader(const Tokenizer& tokenizer, MediaList& media) : m_tok(tokenizer), m_media(media) {}

    // Commas at the list's own level end a part, and a blank goes in only after text: "screen ,
    // print and (color)" gives "screen" and "print and (color)".
    void Add(const Token& token, bool ownLevel)
    {
        if (ownLevel && token.type == TokenType::Delim && m_tok.Text()[token.start] == ',') {
            Finish();
            return;
        }
        if (token.type == TokenType::Space) {
            m_space = !m_text.empty();
            return;
        }
        if (m_space)
            m_text += ' ';
        m_space = false;
        if (++m_tokens == 1 && token.type == TokenType::Ident)
            m_ident = m_tok.Value(token);
        m_text += m_tok.Raw(token);
        m_lastIdent = token.type == TokenType::Ident;
    }

    void Finish()
    {
        // A single identifier token gives its decoded value and anything longer its raw text; an
        // empty part, as between two commas, adds nothing.
        if (m_tokens == 1 && m_lastIdent)
            m_media.push_back(std::move(m_ident));
        else if (m_tokens > 0)
            m_media.push_back(std::move(m_text));
        m_text.clear();
        m_ident.clear();
        m_tokens = 0;
        m_space = false;
    }

private:
    const Tokenizer& m_tok;
    MediaList& m_media;
    std::string m_text;
    std::string m_ident;
    size_t m_tokens = 0;
    bool m_space = false;
    bool m_lastIdent = false;
};

} // namespace

// Reads an at-rule's prelude up to its block (into media when given); false (with the error
// given) when there is no block to enter.
bool Parser::Run::ReadPreludeToBlock(bool topLevel, MediaList* media)
{
    std::optional<Location> bad;
    MediaList ignored;
    MediaReader reader(m_tok, media != nullptr ? *media : ignored);
    // StopBefore leaves m_cur on the '{' for EnterBlock; only the first bad token is remembered.
    Stop stop = Scan(ScanRule{true, Brace::StopBefore, !topLevel}, [&](Kind, size_t level) {
        if (IsBad(m_cur.type) && !bad)
            bad = m_cur.loc;
        if (media != nullptr)
            reader.Add(m_cur, level == 0);
    });
    switch (stop) {
    case Stop::Abort:
        return false;
    case Stop::End:
        ReportEnd();
        return false;
    case Stop::OpenBrace:
        break;
    // Any other stop, such as a ';', means there is no block; it is reported where the scan
    // stopped.
    default:
        ConstructError(m_stopLoc);
        return false;
    }
    // A bad token drops the at-rule with its block; the error, at that token, comes after the
    // skip.
    if (bad) {
        SkipBlock();
        if (!m_stop)
            ConstructError(*bad);
        return false;
    }
    reader.Finish();
    return true;
}

void Parser::Run::ParseMedia(bool topLevel)
{
    Location at = m_cur.loc;
    Advance();
    MediaList media;
    // Imports are refused only once the block is entered; m_media keeps the list so EndMedia gets
    // what StartMedia got.
    if (!ReadPreludeToBlock(topLevel, &media) || !EnterBlock())
        return;
    m_importsAllowed = false;
    m_media.push_back(std::move(media));
    m_handler.StartMedia(m_media.back(), at);
    ParseStatements(false);
    if (m_cur.type == TokenType::End)
        ReportEnd();
    LeaveBlock();
    m_handler.EndMedia(m_media.back());
    m_media.pop_back();
}

void Parser::Run::ParseDeclarationAtRule(bool topLevel)
{
    // The prelude is discarded; declarations reach Property with no selector open.
    Advance();
    if (!ReadPreludeToBlock(topLevel, nullptr) || !EnterBlock())
        return;
    m_importsAllowed = false;
    ParseDeclarations();
    LeaveBlock();
}

void Parser::Run::ParseImport(bool topLevel)
{
    Location at = m_cur.loc;
    Advance();
    std::optional<Location> firstBad;
    std::optional<Location> notAddress; // the first token is not a string or url()
    std::string uri;
    bool haveAddress = false;
    MediaList media;
    MediaReader reader(m_tok, media);
    // The first non-space token must be a string or url(), and its value is kept out of the media
    // list: "@import "a.css" screen, print;" gives media "screen" and "print".
    Stop stop = Scan(ScanRule{true, Brace::EndAfterBlock, !topLevel}, [&](Kind, size_t level) {
        if (!haveAddress && !notAddress && m_cur.type != TokenType::Space) {
            if (m_cur.type == TokenType::String || m_cur.type == TokenType::Uri) {
                uri = m_tok.Value(m_cur);
                haveAddress = true;
                return;
            }
            notAddress = m_cur.loc;
        }
        if (IsBad(m_cur.type) && !firstBad)
            firstBad = m_cur.loc;
        reader.Add(m_cur, level == 0);
    });
    if (stop == Stop::Abort)
        return;
    if (stop == Stop::End)
        return ReportEnd();
    // Placement is checked before form: a late or nested "@import" is reported at its keyword,
    // whatever else is wrong.
    if (!topLevel || !m_importsAllowed)
        return ConstructError(at);
    if (stop != Stop::Semicolon)
        return ConstructError(m_stopLoc);
    if (!haveAddress)
        return ConstructError(notAddress.value_or(m_stopLoc));
    if (firstBad)
        return ConstructError(*firstBad);
    reader.Finish();
    m_handler.ImportStyle(media, uri, std::string_view(), at);
}

void Parser::Run::ParseCharset(bool topLevel)
{
    const Token at = m_cur;
    Advance();
    size_t strings = 0;
    size_t others = 0;
    Stop stop = Scan(ScanRule{true, Brace::EndAfterBlock, !topLevel}, [&](Kind, size_t) {
        if (m_cur.type == TokenType::String)
            ++strings;
        else if (m_cur.type != TokenType::Space)
            ++others;
    });
    if (stop == Stop::Abort)
        return;
    if (stop == Stop::End)
        return ReportEnd();
    // A blank before "@charset" puts its keyword at offset 1, which is an error; a byte-order mark
    // is dropped before decoding and does not count.
    bool valid = topLevel && at.start == 0 && stop == Stop::Semicolon && strings == 1 && others == 0;
    if (!valid)
        ConstructError(at.loc);
}

} // namespace css
