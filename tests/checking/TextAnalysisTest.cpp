// The text statistics: sentence and word splitting, syllables, readability, word frequencies
// with the noise words, and feeding in the order the checker framework uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "checking/TextAnalysis.h"
#include "foundation/Prefs.h"
#include "support/SettingsSandbox.h"
#include "support/TempDir.h"

namespace {

struct Counts {
    uint32_t characters, rawWords, syllables, words, complexWords, properNouns, sentences, paragraph, longestWord,
        longestSentence, longestParagraph;
    bool operator==(const Counts&) const = default;
};

Counts CountsOf(const CTextAnalysis& t)
{
    return {t.GetCharacters(),   t.GetRawWords(), t.GetSyllables(),   t.GetWords(),
            t.GetComplexWords(), t.GetProperNouns(), t.GetSentences(), t.GetParagraph(),
            t.GetLongestWord(),  t.GetLongestSentence(), t.GetLongestParagraph()};
}

std::ostream& operator<<(std::ostream& out, const Counts& c)
{
    return out << "chars " << c.characters << " raw " << c.rawWords << " syll " << c.syllables << " words " << c.words
               << " complex " << c.complexWords << " proper " << c.properNouns << " sentences " << c.sentences
               << " para " << c.paragraph << " longest " << c.longestWord << "/" << c.longestSentence << "/"
               << c.longestParagraph;
}

// One block element holding the text, fed as the framework does.
CTextAnalysis Block(std::string_view text)
{
    CTextAnalysis t;
    t.PushTextType(CTextAnalysis::kBlock);
    t.AddText(text);
    t.PopTextType();
    return t;
}

using TopWords = std::vector<std::pair<std::string, uint32_t>>;

const char kMuseum[] = "Yesterday Maria visited the beautiful museum. Everybody admired the remarkable paintings there.";

class TextAnalysisTest : public ::testing::Test {
protected:
    // The noise set is process-wide: every test leaves it empty.
    void TearDown() override { CTextAnalysis::LoadNoiseWords(m_dir / "none"); }
    TempDir m_dir;
};

} // namespace

TEST_F(TextAnalysisTest, SentencesWordsAndCounters)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        Counts expect;
    };
    // chars raw syll words complex proper sentences para longest word/sentence/paragraph
    const Case cases[] = {
        {"The cat sat. The dog ran.", {18, 6, 6, 6, 0, 0, 2, 1, 3, 3, 2}},
        {"two words", {8, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Wait... what?", {8, 2, 2, 2, 0, 0, 1, 1, 4, 2, 1}},
        {kMuseum, {82, 12, 23, 12, 3, 1, 2, 1, 10, 6, 2}},
        // A doubled "!" ends nothing; the dot then ends the one sentence.
        {"Hello!! World.", {10, 2, 2, 2, 0, 1, 1, 1, 5, 2, 1}},
        // The first word taken is the first thing, even when it does not count.
        {"1999 Maria came.", {13, 2, 2, 2, 0, 1, 1, 1, 5, 2, 1}},
        // A dot inside a number ends nothing; one before a no-break space does.
        {"Version 2.5 is out.\xC2\xA0Ok!", {16, 4, 5, 4, 0, 0, 2, 1, 7, 3, 2}},
        {"word\xC2\xA0word.", {8, 2, 2, 2, 0, 0, 1, 1, 4, 2, 1}},
        {"Na\xC3\xAFve caf\xC3\xA9.", {9, 2, 2, 2, 0, 0, 1, 1, 5, 2, 1}},
        // Invalid bytes and NUL belong to words, one character each.
        {"ab\xFF\xFE" "c d\0e."sv, {8, 2, 2, 2, 0, 0, 1, 1, 5, 2, 1}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {" ...!? ", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountsOf(Block(c.text)), c.expect) << c.text;
}

TEST_F(TextAnalysisTest, ReadabilityScores)
{
    struct Case {
        const char* text;
        float ease;
        double fog;
    };
    const Case cases[] = {
        {"The cat sat. The dog ran.", 100.0f, 0.0},
        {kMuseum, 38.585f, 12.4},
        {"The committee unanimously recommended additional investigation. Nobody expected such an unusual "
         "conclusion.",
         0.0f, 22.4},
    };
    for (const Case& c : cases) {
        CTextAnalysis t = Block(c.text);
        EXPECT_NEAR(FleschReadingEase(t), c.ease, 0.001) << c.text;
        EXPECT_NEAR(GunningFog(t), c.fog, 1e-9) << c.text;
    }
    // The page model cuts both toward zero.
    CTextAnalysis museum = Block(kMuseum);
    EXPECT_EQ(static_cast<int>(FleschReadingEase(museum)), 38);
    EXPECT_EQ(static_cast<int>(GunningFog(museum)), 12);
    // Single precision throughout, as the stored reports were computed.
    float expected = 206.825f - 1.015f * (12.0f / 2.0f) - 84.6f * (23.0f / 12.0f);
    EXPECT_EQ(FleschReadingEase(museum), expected);
}

TEST_F(TextAnalysisTest, Syllables)
{
    struct Case {
        const char* word;
        uint32_t syllables;
    };
    const Case cases[] = {
        {"wanted", 1},   {"the", 1},      {"beautiful", 3}, {"m\xC3\xBCller", 2}, {"", 1},
        {"ed", 1},       {"Apple", 1},    {"Yesterday", 2}, {"remarkable", 3},    {"queueing", 1},
        {"b\xC3\xA4r", 1}, {"\xFF" "a\xFF", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountSyllables(c.word), c.syllables) << c.word;
}

TEST_F(TextAnalysisTest, TopWordsAndNoiseWords)
{
    EXPECT_EQ(Block(kMuseum).GetTopWords(),
              (TopWords{{"the", 2}, {"admired", 1}, {"beautiful", 1}, {"everybody", 1}}));

    // CRLF lines, blank lines and a line that could never match are all taken as written.
    std::string path = m_dir.Write("noise.dat", "the\r\n\r\n\nof\r\n" + std::string(100000, 'x') + "\n");
    CTextAnalysis::LoadNoiseWords(path);
    EXPECT_TRUE(CTextAnalysis::IsNoiseWord("the"));
    EXPECT_TRUE(CTextAnalysis::IsNoiseWord("of"));
    EXPECT_TRUE(CTextAnalysis::IsNoiseWord(std::string(100000, 'x')));
    EXPECT_FALSE(CTextAnalysis::IsNoiseWord(""));
    EXPECT_FALSE(CTextAnalysis::IsNoiseWord("the\r"));

    CTextAnalysis t = Block(kMuseum);
    EXPECT_EQ(t.GetWords(), 12u);
    EXPECT_EQ(t.GetWordFrequencies().count("the"), 0u);
    EXPECT_EQ(t.GetTopWords(), (TopWords{{"admired", 1}, {"beautiful", 1}, {"everybody", 1}, {"maria", 1}}));

    // Frequencies count every counted word, also of sentences that never end.
    CTextAnalysis open = Block("Zebra zebra ZEBRA apple");
    EXPECT_EQ(open.GetTopWords(), (TopWords{{"zebra", 3}, {"apple", 1}}));
}

TEST_F(TextAnalysisTest, NoiseFileThatCannotBeRead)
{
    CTextAnalysis::LoadNoiseWords(m_dir.Write("noise.dat", "the\n"));
    ASSERT_TRUE(CTextAnalysis::IsNoiseWord("the"));
    CTextAnalysis::LoadNoiseWords(m_dir / "missing.dat");
    EXPECT_FALSE(CTextAnalysis::IsNoiseWord("the"));

    CTextAnalysis::LoadNoiseWords(m_dir.Write("noise.dat", "the\n"));
    std::filesystem::create_directories(m_dir / "folder.dat");
    CTextAnalysis::LoadNoiseWords(m_dir / "folder.dat");
    EXPECT_FALSE(CTextAnalysis::IsNoiseWord("the"));

    if (::geteuid() != 0) {
        std::string locked = m_dir.Write("locked.dat", "the\n");
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        CTextAnalysis::LoadNoiseWords(m_dir.Write("noise.dat", "the\n"));
        CTextAnalysis::LoadNoiseWords(locked);
        EXPECT_FALSE(CTextAnalysis::IsNoiseWord("the"));
    }
}

TEST_F(TextAnalysisTest, InitReadsTheRulesFolderTheSettingsSelect)
{
    SettingsSandbox sandbox;
    CPrefs prefs("");
    std::filesystem::create_directories(prefs.rulesFolder);
    std::ofstream(prefs.rulesFolder + "noise.dat", std::ios::binary) << "installed\n";
    std::filesystem::create_directories(prefs.dataRulesFolder);
    std::ofstream(prefs.dataRulesFolder + "noise.dat", std::ios::binary) << "personal\n";

    CTextAnalysis::Init(prefs);
    EXPECT_TRUE(CTextAnalysis::IsNoiseWord("installed"));
    EXPECT_FALSE(CTextAnalysis::IsNoiseWord("personal"));

    prefs.rulesLocation = 2;
    CTextAnalysis::Init(prefs);
    EXPECT_FALSE(CTextAnalysis::IsNoiseWord("installed"));
    EXPECT_TRUE(CTextAnalysis::IsNoiseWord("personal"));
}

TEST_F(TextAnalysisTest, TheShippedNoiseList)
{
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/data/Rules/noise.dat", std::ios::binary);
    ASSERT_TRUE(in);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(content.empty());
    EXPECT_EQ(content.back(), '\n');

    std::vector<std::string> lines;
    std::istringstream stream(content);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    EXPECT_GE(lines.size(), 150u);
    EXPECT_LE(lines.size(), 260u);
    for (const std::string& line : lines) {
        ASSERT_FALSE(line.empty());
        // Lower case, and a single word as the statistics split text: anything else never matches.
        EXPECT_EQ(Block(line).GetRawWords(), 1u) << line;
        EXPECT_EQ(Block(line).GetCharacters(), line.size()) << line;
        for (char c : line)
            EXPECT_TRUE(c >= 'a' && c <= 'z') << line;
    }
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
    for (const char* word : {"the", "and", "of", "s", "t", "ll", "ve"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), word), lines.end()) << word;
}

TEST_F(TextAnalysisTest, FeedingLikeTheCheckerFramework)
{
    // Text of non-prose elements never reaches the statistics.
    {
        CTextAnalysis t;
        t.PushTextType(CTextAnalysis::kBlock);
        t.PushTextType(CTextAnalysis::kNotProse);
        t.AddText("Hidden title words are here. They stay out.");
        CTextAnalysis title = t.PopTextType();
        EXPECT_EQ(title.GetTextType(), CTextAnalysis::kNotProse);
        EXPECT_EQ(title.GetCharacters(), 0u);
        t.PopTextType();
        EXPECT_EQ(t.GetCharacters(), 0u);
        EXPECT_TRUE(t.GetWordFrequencies().empty());
    }
    // A French span inside an English sentence: its words are dropped, the sentence around
    // it is analysed whole once the block closes.
    {
        CTextAnalysis t;
        t.PushTextType(CTextAnalysis::kBlock);
        t.AddText("The cat ");
        t.PushTextType(CTextAnalysis::kInline);
        t.SetLanguage("fr");
        t.AddText("le chat noir");
        CTextAnalysis span = t.PopTextType();
        EXPECT_EQ(span.GetTextType(), CTextAnalysis::kNotEnglish);
        t.AddText(" sat on the mat.");
        CTextAnalysis block = t.PopTextType();
        EXPECT_EQ(block.GetSentences(), 1u);
        EXPECT_EQ(block.GetWords(), 6u);
        EXPECT_EQ(t.GetWords(), 6u);
        for (const char* french : {"le", "chat", "noir"})
            EXPECT_EQ(t.GetWordFrequencies().count(french), 0u) << french;
    }
    // English in any form counts; a second foreign code on the same element counts once.
    {
        CTextAnalysis t;
        t.PushTextType(CTextAnalysis::kBlock);
        t.SetLanguage("EN-gb");
        t.AddText("Counted here.");
        EXPECT_EQ(t.PopTextType().GetWords(), 2u);

        t.PushTextType(CTextAnalysis::kInline);
        t.SetLanguage("fr");
        t.SetLanguage("de");
        t.PopTextType();
        t.PushTextType(CTextAnalysis::kBlock);
        t.AddText("Counted again.");
        EXPECT_EQ(t.PopTextType().GetWords(), 2u);
        EXPECT_EQ(t.GetWords(), 4u);
    }
    // An inline element returns an empty record, a block the statistics of its text.
    {
        CTextAnalysis t;
        t.PushTextType(CTextAnalysis::kBlock);
        t.PushTextType(CTextAnalysis::kInline);
        t.AddText("Some bold words.");
        CTextAnalysis inlineRun = t.PopTextType();
        EXPECT_EQ(inlineRun.GetTextType(), CTextAnalysis::kInline);
        EXPECT_EQ(inlineRun.GetCharacters(), 0u);
        CTextAnalysis blockRun = t.PopTextType();
        EXPECT_EQ(blockRun.GetTextType(), CTextAnalysis::kBlock);
        EXPECT_EQ(blockRun.GetCharacters(), 13u);
        EXPECT_EQ(blockRun.GetLongestWord(), 5u);
    }
    // A pop without its push; text before any element; SetLanguage with nothing open.
    {
        CTextAnalysis t;
        CTextAnalysis none = t.PopTextType();
        EXPECT_FALSE(none.GetTextType().has_value());
        t.SetLanguage("fr");
        t.AddText("Early text.");
        EXPECT_EQ(t.GetPendingText(), "Early text.");
        t.PushTextType(CTextAnalysis::kBlock);
        EXPECT_EQ(t.GetWords(), 2u);
        EXPECT_EQ(t.PopTextType().GetCharacters(), 0u);
    }
}

TEST_F(TextAnalysisTest, DeepNestingAndLongWords)
{
    constexpr int kDepth = 100000;
    CTextAnalysis t;
    t.PushTextType(CTextAnalysis::kInline);
    t.SetLanguage("fr");
    for (int i = 0; i < kDepth; ++i) {
        t.PushTextType(i % 2 ? CTextAnalysis::kBlock : CTextAnalysis::kInline);
        t.AddText("mot ");
    }
    for (int i = 0; i < kDepth; ++i)
        t.PopTextType();
    EXPECT_EQ(t.PopTextType().GetCharacters(), 0u);
    EXPECT_EQ(t.GetDepth(), 0u);

    std::string longWord(4 << 20, 'a');
    t.PushTextType(CTextAnalysis::kBlock);
    t.AddText(longWord + ".");
    CTextAnalysis run = t.PopTextType();
    EXPECT_EQ(run.GetCharacters(), longWord.size());
    EXPECT_EQ(run.GetLongestWord(), longWord.size());
    EXPECT_EQ(run.GetSentences(), 1u);
}
