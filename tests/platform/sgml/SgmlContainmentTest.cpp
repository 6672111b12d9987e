// What a hostile page cannot make the parser program do: reach the network, read other files
// or descriptors, run without end or without bound; and what the client does when the program
// itself fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SgmlTestSupport.h"
#include "support/FileBytes.h"
#include "support/LoopbackServer.h"
#include "support/MemoryLimit.h"

using namespace sgml_test;

namespace {

constexpr const char* kSecret = "QV-SECRET-TEXT-4711";

std::string AllData(const Parsed& p)
{
    std::string text;
    for (const std::string& line : p.Lines("data "))
        text += line;
    return text;
}

TEST(SgmlContainmentTest, NoRequestReachesTheNetwork)
{
    LoopbackServer server;
    server.SetRoute(LoopbackServer::kDefaultHost, "/x.dtd", LoopbackResponse::Html("<!ELEMENT html - - ANY>"));
    server.SetRoute(LoopbackServer::kDefaultHost, "/e.ent", LoopbackResponse::Html(kSecret));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        SgmlParseMode mode;
        std::string page;
    };
    const Case cases[] = {
        {SgmlParseMode::Sgml, "<!DOCTYPE html SYSTEM \"" + base + "/x.dtd\">\n<html><p>x</html>\n"},
        {SgmlParseMode::Xml, "<!DOCTYPE html SYSTEM \"" + base + "/x.dtd\">\n<html><p>x</p></html>\n"},
        {SgmlParseMode::Sgml,
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" [\n<!ENTITY e SYSTEM \"" + base +
                "/e.ent\">\n<!ENTITY f SYSTEM \"http://localhost:" + std::to_string(server.Port()) +
                "/e.ent\">\n]>\n<title>t</title><p>&e; &f;</p>\n"},
    };
    for (const Case& c : cases) {
        Parsed p = ParseText(c.page, c.mode);
        EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Completed) << c.page << p.answer.detail;
        EXPECT_TRUE(p.replay.complete) << c.page;
        EXPECT_GT(p.replay.droppedMessages, 0u) << c.page;
        EXPECT_EQ(AllData(p).find(kSecret), std::string::npos);
        for (const SgmlMessage& m : p.messages)
            EXPECT_EQ(m.text.find("socket"), std::string::npos) << m.text;
    }
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(SgmlContainmentTest, NoOtherFileOrDescriptorReachesTheEvents)
{
    TempDir dir;
    std::string secret = dir.Write("secret.txt", kSecret);
    // Open in this process without close-on-exec: the program must still not see it.
    int open = ::open(secret.c_str(), O_RDONLY);
    ASSERT_GE(open, 0);
    std::string hostname = ReadFileBytes("/etc/hostname");
    while (!hostname.empty() && (hostname.back() == '\n' || hostname.back() == ' '))
        hostname.pop_back();
    std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" [\n"
                       "<!ENTITY host SYSTEM \"/etc/hostname\">\n"
                       "<!ENTITY abs SYSTEM \"" + secret + "\">\n"
                       "<!ENTITY up SYSTEM \"../secret.txt\">\n"
                       "<!ENTITY osfile SYSTEM \"<OSFILE>" + secret + "\">\n";
    std::string references = "&host; &abs; &up; &osfile;";
    for (int fd = 0; fd <= 9; ++fd) {
        page += "<!ENTITY fd" + std::to_string(fd) + " SYSTEM \"<OSFD>" + std::to_string(fd) + "\">\n";
        references += " &fd" + std::to_string(fd) + ";";
    }
    page += "]>\n<title>t</title><p>" + references + "</p>\n";
    SgmlParseRequest request = Request(dir, page, SgmlParseMode::Sgml);
    Parsed p = RunParse(Client(), request);
    ::close(open);
    EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Completed) << p.answer.detail;
    EXPECT_TRUE(p.replay.complete);
    EXPECT_EQ(p.answer.stream.find(kSecret), std::string::npos);
    if (hostname.size() >= 3) {
        EXPECT_EQ(AllData(p).find(hostname), std::string::npos) << hostname;
    }
    // The refusals are recorded like any other message.
    int refusals = 0;
    for (const SgmlMessage& m : p.messages)
        refusals += m.text.rfind("cannot find", 0) == 0 || m.text.rfind("cannot open", 0) == 0 ||
            m.text.rfind("error reading", 0) == 0;
    EXPECT_GE(refusals, 4) << ::testing::PrintToString(p.lines);
}

} // namespace

namespace {

// A page whose entities double forty times over.
std::string ExpansionPage()
{
    std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" [\n<!ENTITY e0 \"expand \">\n";
    for (int i = 1; i <= 40; ++i)
        page += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) + ";\">\n";
    return page + "]>\n<title>t</title><p>&e40;</p>\n";
}

// The "Max address space" soft limit of a process from /proc; 0 for "unlimited" or none.
unsigned long long AddressSpaceLimitOf(pid_t pid)
{
    std::string limits = ReadFileBytes("/proc/" + std::to_string(pid) + "/limits");
    size_t at = limits.find("Max address space");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(limits.c_str() + at + std::strlen("Max address space"), nullptr, 10);
}

TEST(SgmlContainmentTest, TheProgramRunsUnderAnAddressSpaceLimitAlsoWhenSanitized)
{
    // Both kinds of the program: the document type parser and the HTML5 one.
    Parsed sgml = ParseText("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<title>t</title><p>fine\n");
    ASSERT_EQ(sgml.answer.outcome, SgmlParseOutcome::Completed);
    Parsed html5 = ParseHtml5("<!DOCTYPE html><title>t</title><p>fine\n");
    ASSERT_EQ(html5.answer.outcome, SgmlParseOutcome::Completed);
    for (SgmlParserClient* client : {&Client(), &Html5Client()}) {
        unsigned long long limit = AddressSpaceLimitOf(client->ServerId());
        if (kSanitizedMemory) {
            // Beyond the sanitizer's own reservations, which are terabytes: finite, and larger.
            EXPECT_GT(limit, 512ull << 20);
            EXPECT_LT(limit, 1ull << 50);
        } else {
            EXPECT_EQ(limit, 512ull << 20);
        }
    }
}

TEST(SgmlContainmentTest, LimitsEndARunawayParseAndTheNextPageParses)
{
    struct Case {
        const char* what;
        uint32_t timeLimitMs;
        uint32_t cap;
        std::vector<SgmlParseOutcome> outcomes;
    };
    const Case cases[] = {
        // The expansion never ends within any limit. How far a loaded machine gets in 3 s is its
        // own affair: what it wrote is kept whole, and it may not have written anything yet.
        {"time limit", 3000, kSgmlDefaultStreamCap, {SgmlParseOutcome::TimeLimit, SgmlParseOutcome::StreamCap}},
        // Only the cap ends this one: its time is far beyond what any machine needs to reach it.
        {"stream cap", 600000, 256 * 1024, {SgmlParseOutcome::StreamCap}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SgmlParseRequest request = Request(dir, ExpansionPage(), SgmlParseMode::Sgml);
        request.timeLimitMs = c.timeLimitMs;
        request.streamCap = c.cap;
        Parsed p = RunParse(Client(), request);
        EXPECT_NE(std::find(c.outcomes.begin(), c.outcomes.end(), p.answer.outcome), c.outcomes.end())
            << c.what << " " << static_cast<int>(p.answer.outcome) << " " << p.answer.detail;
        EXPECT_LE(p.answer.stream.size(), c.cap) << c.what;
        // The complete records are kept; the stream has no end.
        EXPECT_FALSE(p.replay.complete) << c.what;
        if (!p.answer.stream.empty()) {
            EXPECT_FALSE(p.replay.damaged) << c.what << p.replay.problem;
        }
        if (p.answer.outcome == SgmlParseOutcome::StreamCap) {
            EXPECT_GT(p.replay.records, 5u) << c.what;
        }

        Parsed next = ParseText("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<title>t</title><p>fine\n");
        EXPECT_EQ(next.answer.outcome, SgmlParseOutcome::Completed) << c.what;
        EXPECT_TRUE(next.replay.complete) << c.what;
        EXPECT_TRUE(next.messages.empty()) << c.what;
    }
}

// Octal escapes for the shell's printf, so that any byte can be written.
std::string PrintfBytes(std::string_view bytes)
{
    std::string out = "printf '";
    char buffer[8];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "\\%03o", c);
        out += buffer;
    }
    return out + "'\n";
}

TEST(SgmlContainmentTest, AFailingProgramGivesAnOutcomeNeverAHang)
{
    // A valid answer whose stream stops in the middle of its third record.
    std::string stream;
    SgmlStreamWriter w(stream);
    w.Header();
    for (int i = 0; i < 3; ++i) {
        w.Begin(SgmlTag::Data);
        w.Position(1, 1 + i);
        w.Text("text");
        w.End();
    }
    SgmlParseAnswer cut;
    cut.outcome = SgmlParseOutcome::Completed;
    cut.exitStatus = 0;
    cut.stream = stream.substr(0, stream.size() - 3);
    std::string cutFrame = EncodeSgmlAnswer(cut);
    const std::string wait = "while read line; do :; done\n";
    struct Case {
        const char* what;
        std::string script; // empty: no program at all
        SgmlParseOutcome outcome;
        const char* detail;
        size_t records;
    };
    const Case cases[] = {
        {"missing", "", SgmlParseOutcome::NotRun, "cannot start", 0},
        // Takes the request first: one gone before the request is written did not take it.
        {"crashes", "head -c 1 >/dev/null\nkill -SEGV $$\n", SgmlParseOutcome::Failed, "signal 11", 0},
        {"garbage", "printf 'garbage!garbage!'\n" + wait, SgmlParseOutcome::Failed, "too large", 0},
        // Takes the request first: a program gone before the request is written does not take
        // requests, which is another outcome.
        {"stops mid-answer", "head -c 1 >/dev/null\n" + PrintfBytes(std::string_view(cutFrame).substr(0, 20)),
            SgmlParseOutcome::Failed, "cut short", 0},
        {"stream stops mid-record", PrintfBytes(cutFrame) + wait, SgmlParseOutcome::Completed, "", 2},
        {"never answers", wait, SgmlParseOutcome::TimeLimit, "in time", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string program = dir / "stand-in";
        if (!c.script.empty()) {
            dir.Write("stand-in", "#!/bin/sh\n" + c.script);
            ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
        }
        // The client waits for the limit plus this margin. Only the silent program must run into it;
        // the others answer at once, however slowly a loaded machine starts their shell.
        auto margin = std::chrono::milliseconds(c.outcome == SgmlParseOutcome::TimeLimit ? 300 : 10000);
        SgmlParserClient client(program, margin);
        SgmlParseRequest request = Request(dir, "<p>x", SgmlParseMode::Sgml);
        request.timeLimitMs = 100;
        // A failure twice: after one the client starts the program afresh.
        for (int round = 0; round < (c.outcome == SgmlParseOutcome::Completed ? 1 : 2); ++round) {
            Parsed p = RunParse(client, request);
            EXPECT_EQ(p.answer.outcome, c.outcome) << c.what << ": " << p.answer.detail;
            EXPECT_NE(p.answer.detail.find(c.detail), std::string::npos) << c.what << ": " << p.answer.detail;
            EXPECT_FALSE(p.replay.complete) << c.what;
            EXPECT_EQ(p.replay.records, c.records) << c.what;
        }
    }
}

// A parse whose caller stops ends at once, however long its time limit: the program is killed
// and reaped with the parse it runs, and the next parse starts it again.
TEST(SgmlContainmentTest, AStoppedParseEndsItsProgram)
{
    TempDir dir;
    std::string took = dir / "took";
    // Takes the request, says so with its process id, and never answers.
    dir.Write("stand-in", "#!/bin/sh\nhead -c 1 >/dev/null\necho $$ > '" + took + ".tmp' && mv '" + took + ".tmp' '" +
                              took + "'\nexec sleep 100000\n");
    std::string program = dir / "stand-in";
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    SgmlParserClient client(program);
    SgmlParseRequest request = Request(dir, "<p>x", SgmlParseMode::Sgml);
    // Without the stop the parse would wait the whole hour.
    request.timeLimitMs = 3600 * 1000;
    SgmlParseAnswer answer = client.Parse(request, [&took] { return std::filesystem::exists(took); });
    EXPECT_EQ(answer.outcome, SgmlParseOutcome::Stopped) << answer.detail;
    EXPECT_EQ(client.ServerId(), -1);
    std::ifstream pidFile(took);
    pid_t pid = 0;
    pidFile >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1) << "the program is killed and reaped";
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
