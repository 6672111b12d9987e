// The packed rule file: its header, the zlib stream and its failures, the inflate limit, the
// version test, and the report when the program's rule file cannot be loaded.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "RulePack.h"
#include "RuleTestSupport.h"
#include "checking/RuleFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/XmlTestSupport.h"

using namespace rule_test;

namespace {

// The smallest document that loads: one category "C" and one rule "R" using it, at version "7",
// which the last test expects back.
const std::string kDocument = RuleDocument(Category("C", "K") + "<rule ruleid='R'><usedby category='C'/></rule>", "7");

// text compressed by zlib's deflate with the given window bits (15 zlib, 31 gzip, -15 raw),
// optionally with a preset dictionary.
std::string Deflate(std::string_view text, int windowBits, std::string_view dictionary = {})
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (!dictionary.empty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size()));
    // The buffer has room for the whole result, so one Z_FINISH call must end the stream; the
    // string is then cut to the bytes written.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The signature bytes plus one more byte, as the packed file begins.
std::string Header(char twelfth = '\0')
{
    return std::string(kRuleFileSignature, sizeof(kRuleFileSignature)) + twelfth;
}

// A zlib stream of size zero bytes, made chunk by chunk.
std::string DeflatedZeros(size_t size)
{
    z_stream stream{};
    deflateInit(&stream, 1);
    std::string zeros(size_t{1} << 20, '\0');
    std::string out;
    std::string buffer(1 << 16, '\0');
    // 1 MiB of zeros is fed per pass: 100 MiB takes 100 passes, and only the last passes Z_FINISH.
    for (size_t done = 0; done < size; done += zeros.size()) {
        stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(std::min(zeros.size(), size - done));
        int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        // Output is drained 64 KiB at a time until deflate leaves room unused, which means it has
        // nothing more pending for this input.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

class RuleFileTest : public RuleBaseTest {
protected:
    std::string WriteBytes(const std::string& bytes)
    {
        // Every call writes the same path, truncating it, so each case replaces the previous file.
        std::string path = m_dir / "current.ruleset";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    TempDir m_dir;
};

TEST_F(RuleFileTest, HeaderAndStream)
{
    const std::string good = PackRuleText(kDocument);
    std::string damaged = good;
    // Ten bytes past the header are flipped, which must make the stream fail as Stream rather than
    // load.
    for (size_t i = 20; i < 30 && i < damaged.size(); ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    struct Case {
        const char* name;
        std::string bytes;
        RuleFileError error;
    };
    // The expected outcomes: the byte after the signature is not checked, bytes after the stream's
    // end are ignored, a header with no stream is Truncated, and gzip, raw deflate and dictionary
    // streams are refused as Stream.
    const Case cases[] = {
        {"empty file", "", RuleFileError::Header},
        {"11 bytes", Header().substr(0, 11), RuleFileError::Header},
        {"wrong signature", "KRUL ROT14" + good.substr(10), RuleFileError::Header},
        {"twelfth byte 0x7F", Header('\x7F') + good.substr(12), RuleFileError::None},
        {"truncated stream", good.substr(0, good.size() - 8), RuleFileError::Truncated},
        {"header only", Header(), RuleFileError::Truncated},
        {"100 trailing bytes", good + std::string(100, 'x'), RuleFileError::None},
        {"gzip body", Header() + Deflate(kDocument, 31), RuleFileError::Stream},
        {"raw deflate body", Header() + Deflate(kDocument, -15), RuleFileError::Stream},
        {"needs a dictionary", Header() + Deflate(kDocument, 15, "dictionary"), RuleFileError::Stream},
        {"damaged body", damaged, RuleFileError::Stream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(ReadRuleFileText(WriteBytes(c.bytes), text), c.error);
        if (c.error == RuleFileError::None) {
            EXPECT_EQ(text, kDocument);
        }

        // Not loaded leaves the set as it was.
        CRuleSet set;
        set.EnterRule(std::make_unique<CRule>("Before"));
        bool loaded = set.LoadRuleFile(WriteBytes(c.bytes), "");
        EXPECT_EQ(loaded, c.error == RuleFileError::None);
        EXPECT_EQ(set.FindRule("Before") == nullptr, loaded);
        EXPECT_EQ(set.FindRule("R") != nullptr, loaded);
    }
}

TEST_F(RuleFileTest, AFolderOrAMissingFileIsNotLoaded)
{
    LogCapture log(LOG_ERRORS);
    CRuleSet set;
    std::string missing = m_dir / "missing.ruleset";
    EXPECT_FALSE(set.LoadRuleFile(missing, ""));
    // The log names the path with error 2, and a folder given as the path fails in the same way
    // without an exception.
    EXPECT_NE(log.Read().find("CFileHandle::fopen " + missing + " failed 2"), std::string::npos);
    EXPECT_FALSE(set.LoadRuleFile(m_dir.Path().string(), ""));
}

TEST_F(RuleFileTest, TextThatDoesNotParseOrInflatesTooFarIsNotLoaded)
{
    CRuleSet set;
    EXPECT_FALSE(set.LoadRuleFile(WriteBytes(PackRuleText("<ruleset version='1'><rules>")), ""));
    // Entities of a packed text are never expanded.
    set.LoadRuleFile(WriteBytes(PackRuleText(BillionLaughs())), "");
    EXPECT_EQ(set.GetRuleCount(), 0u);

    // 100 MB of zeros stop at the limit, before the text is parsed.
    std::string text;
    // The inflate stops at kRuleFileTextLimit, so the text returned is never longer than the
    // limit.
    EXPECT_EQ(ReadRuleFileText(WriteBytes(Header() + DeflatedZeros(size_t{100} << 20)), text), RuleFileError::TooLarge);
    EXPECT_LE(text.size(), kRuleFileTextLimit);
}

TEST_F(RuleFileTest, OnlyANewerVersionReplacesTheRules)
{
    struct Case {
        const char* current;
        const char* file;
        bool loaded;
    };
    const Case cases[] = {
        {"2024.2", "2024.10", false}, // byte order, not number order
        {"2024.10", "2024.2", true},  {"2024.2", "2024.2", false}, {"", "", true}, {"", "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " / " + c.file);
        CRuleSet set;
        std::string path = WriteBytes(
            PackRuleText(RuleDocument(Category("C", "K") + "<rule ruleid='R'><usedby category='C'/></rule>", c.file)));
        EXPECT_EQ(set.LoadRuleFile(path, c.current), c.loaded);
        // A set that refused the file keeps its own empty version.
        EXPECT_EQ(set.GetRuleSetVersion(), c.loaded ? c.file : "");
    }
}

TEST_F(RuleFileTest, TheProgramsRuleFileIsReportedOnceWhenItFails)
{
    // Missing: reported with the path, nothing loaded, start-up goes on.
    Prefs().rulesLocation = 2;
    // With rulesLocation 2 the file is taken from the data folder, which does not exist yet.
    EXPECT_FALSE(Rules().LoadCurrentRuleSet());
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Failed to load the rule file " + Prefs().dataRuleFile + "."), std::string::npos)
        << m_reports[0];
    EXPECT_EQ(Prefs().rulesLocation, 2);

    // The data folder's copy is taken while the switch says so; a success selects the install
    // folder's again. Nothing makes the data folder but what writes into it.
    std::filesystem::create_directories(Prefs().dataRulesFolder);
    WritePacked(kDocument, Prefs().dataRuleFile);
    // The load from the data folder succeeds, switches rulesLocation back to 1, and adds no second
    // report.
    EXPECT_TRUE(Rules().LoadCurrentRuleSet());
    EXPECT_EQ(Rules().GetRuleSetVersion(), "7");
    EXPECT_NE(Rules().FindRule("R"), nullptr);
    EXPECT_EQ(Prefs().rulesLocation, 1);
    EXPECT_EQ(m_reports.size(), 1u);
}

} // namespace
