// Hostile style sheets: every input ends its parse with every promise of the engine kept
// (fuzz/CssFuzz.h checks them), with the errors and records it should give; deep input on a small
// stack; a handler that throws.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "../../../fuzz/CssFuzz.h"
#include "checking/css/Parser.h"

namespace {

std::string Repeat(std::string_view text, size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// make builds the sheet only when its case runs, so the multi-megabyte inputs do not all exist at
// once; the four counts are the totals CheckSheet must report, e.g. 1 << 18 copies of "a{x}", a
// declaration without a colon, give 262144 errors and no properties.
struct HostileCase {
    const char* name;
    std::function<std::string()> make;
    int64_t errors;
    int64_t unrecoverable;
    int64_t properties;
    int64_t terms;
};

// The table is built once, on first use.
const std::vector<HostileCase>& HostileCases()
{
    static const std::vector<HostileCase> cases = {
                // A NUL in a value is a delimiter; before a selector it voids the rule set.
        {"NUL bytes", [] { return Repeat(std::string("p{a:b\0c}\0", 9), 1000); }, 1000, 0, 1, 2},
        {"invalid UTF-8", [] { return Repeat("p{a:\xFF\xC3\xE9\x80}", 1000); }, 0, 0, 1000, 1000},
        {"lone backslash at the end", [] { return std::string("p{a:b}\\"); }, 1, 0, 1, 1},
        {"unterminated string", [] { return "p{a:\"" + std::string(2 << 20, 'x'); }, 1, 0, 1, 1},
        {"unterminated comment", [] { return "p{a:b}/*" + std::string(2 << 20, 'x'); }, 1, 0, 1, 1},
        {"unterminated url(", [] { return "p{a:url(" + std::string(2 << 20, 'x'); }, 1, 0, 1, 1},
        {"bad url( to the end", [] { return "p{a:url(x " + std::string(2 << 20, 'x'); }, 1, 0, 0, 0},
        {"1 MB of {", [] { return std::string(1 << 20, '{'); }, 0, 1, 0, 0},
        {"1 MB of (", [] { return "p{a:" + std::string(1 << 20, '('); }, 0, 1, 0, 0},
        {"1 MB of [ in a selector", [] { return std::string(1 << 20, '['); }, 0, 1, 0, 0},
        {"100,000 selectors in one group", [] { return Repeat("a.b,", 100000) + "c{d:e}"; }, 0, 0, 1, 1},
        {"100,000 terms in one value", [] { return "p{a:" + Repeat("x,1px ", 100000) + "}"; }, 0, 0, 1, 200000},
        {"5 MB data: address", [] { return "p{b:url(data:image/png;base64," + std::string(5 << 20, 'A') + ")}"; }, 0, 0, 1, 1},
        {"one 4 MB line", [] { return Repeat("p{a:b}", 700000); }, 0, 0, 700000, 700000},
        {"CR-only line ends", [] { return Repeat("p{a:b}\r", 100000); }, 0, 0, 100000, 100000},
        {"1 MB of a{x}", [] { return Repeat("a{x}", 1 << 18); }, 1 << 18, 0, 0, 0},
        {"1 MB of stray }", [] { return std::string(1 << 20, '}'); }, 1, 0, 0, 0},
        {"deep nesting, closed", [] { return "p{a:" + Repeat("f(", 250) + std::string(250, ')') + "}"; }, 0, 0, 1, 250},
    };
    return cases;
}

// CheckSheet returns an empty string when every promise it checks holds, or a description of the
// first one broken.
TEST(CssBadInput, EveryHostileSheetEndsWithItsPromisesKept)
{
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        css_fuzz::Counts counts;
        EXPECT_EQ(css_fuzz::CheckSheet(c.make(), &counts), "");
        EXPECT_EQ(counts.errors, c.errors);
        EXPECT_EQ(counts.unrecoverable, c.unrecoverable);
        EXPECT_EQ(counts.properties, c.properties);
        EXPECT_EQ(counts.terms, c.terms);
    }
}

// The stack the deepest input is parsed on: about twice what it needs (AddressSanitizer's frames
// are several times larger).
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kSmallStack = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kSmallStack = 1024 * 1024;
#else
constexpr size_t kSmallStack = 256 * 1024;
#endif
#else
constexpr size_t kSmallStack = 256 * 1024;
#endif

// Unclosed @media blocks, unclosed and closed function nesting, nested :not( and a run of "{" are
// each parsed on a thread with only kSmallStack bytes of stack.
TEST(CssBadInput, DeepInputNeedsNoBigStack)
{
    // The deepest constructs the engine follows, on a thread with a small stack.
    std::vector<std::string> sheets = {
        Repeat("@media m{", 300),
        "p{a:" + Repeat("f(", 300),
        "p{a:" + Repeat("f(", 254) + std::string(254, ')') + "}",
        Repeat(":not(", 300) + "{}",
        std::string(100000, '{'),
    };
    // Carries the sheets in and one fault string per sheet out through the single void* that
    // pthread_create passes; pthread is used because std::thread offers no way to set a stack
    // size.
    struct Job {
        std::vector<std::string>* sheets;
        std::vector<std::string> faults;
    } job{&sheets, {}};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kSmallStack), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        auto* job = static_cast<Job*>(argument);
        for (const std::string& sheet : *job->sheets)
            job->faults.push_back(css_fuzz::CheckSheet(sheet));
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &job), 0);
    // The job is read only after the join, so the thread's writes to faults are complete.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // Expects one empty fault string per sheet.
    EXPECT_EQ(job.faults, std::vector<std::string>(sheets.size()));
}

// Throws at its n-th callback.
class ThrowingHandler : public css::Handler {
public:
    explicit ThrowingHandler(int throwAt) : m_throwAt(throwAt) {}
    int calls = 0;

    void StartDocument() override { Call(); }
    void EndDocument() override { Call(); }
    void ImportStyle(const css::MediaList&, std::string_view, std::string_view, const css::Location&) override { Call(); }
    void StartSelector(const css::SelectorList&) override { Call(); }
    void EndSelector(const css::SelectorList&) override { Call(); }
    void Property(std::string_view, const css::Location&, const std::vector<css::Term>&, bool) override { Call(); }
    void StartMedia(const css::MediaList&, const css::Location&) override { Call(); }
    void EndMedia(const css::MediaList&) override { Call(); }
    void Error() override { Call(); }
    void UnrecoverableError() override { Call(); }

private:
    void Call()
    {
        if (++calls == m_throwAt)
            throw std::runtime_error("callback " + std::to_string(calls));
    }
    int m_throwAt;
};

// Throws at each callback in turn: the handler's own exception must leave the parse unchanged, no
// callback may follow it (calls stays n), and the parser must still answer CurrentLocation
// afterwards.
TEST(CssBadInput, AnExceptionFromAnyCallbackLeavesTheParse)
{
    const std::string sheet = "@import 'a.css' print;\n@media screen { p, q > r { color: red; font: 1px/2px f(a, "
                              "\"b\") } x y z {} }\n@page { margin: 1in }\np { a b; c: url(d) } q{" +
                              std::string(300, '(');
    ThrowingHandler counter(0);
    css::Parser::FromBuffer(sheet)->Parse(counter);
    // The counting run fixes how many callbacks this sheet makes, so the loop below throws at
    // every one of them.
    ASSERT_EQ(counter.calls, 19);
    for (int n = 1; n <= counter.calls; ++n) {
        SCOPED_TRACE(n);
        ThrowingHandler handler(n);
        auto parser = css::Parser::FromBuffer(sheet);
        try {
            parser->Parse(handler);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "callback " + std::to_string(n));
        }
        EXPECT_EQ(handler.calls, n);
        parser->CurrentLocation(); // still answers after the parse
    }
}

} // namespace
