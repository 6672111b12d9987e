// The text statistics of a page and the noise-word set.
#include "checking/TextAnalysis.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "foundation/DebugLog.h"
#include "foundation/FileHandle.h"
#include "foundation/Prefs.h"
#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"

namespace {

// Written by Init before any check runs and only read afterwards, so it needs no lock.
std::unordered_set<std::string>& NoiseWords()
{
    static std::unordered_set<std::string> s_words;
    return s_words;
}

constexpr std::array<bool, 128> MakeSeparatorTable()
{
    std::array<bool, 128> table{};
    // The table is zero-initialised. The six ASCII white-space characters and every printable
    // ASCII character other than a letter or digit are separators, while other control characters
    // and DEL are not. So "don't" splits into "don" and "t".
    for (unsigned char c : std::string_view(" \t\n\v\f\r"))
        table[c] = true;
    for (unsigned char c = 0x21; c < 0x7F; ++c) {
        bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        table[c] = !alphanumeric;
    }
    return table;
}

constexpr std::array<bool, 128> kSeparator = MakeSeparatorTable();

constexpr char32_t kNoBreakSpace = 0xA0;

// One character of the text: a valid UTF-8 sequence, or a single byte of an invalid one.
struct TextChar {
    char32_t codePoint; // U+FFFD for an invalid byte
    uint32_t length;
    bool separator;
};

// pos must be inside text. An invalid byte is taken one byte at a time, so a scan always advances,
// and the byte is not a separator. Among non-ASCII characters, only U+00A0 separates words.
inline TextChar CharAt(std::string_view text, size_t pos)
{
    auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return {lead, 1, kSeparator[lead]};
    Utf8Char c = DecodeUtf8Char(text, pos);
    if (!c.valid)
        return {kReplacementCodePoint, 1, false};
    return {c.codePoint, c.length, c.codePoint == kNoBreakSpace};
}

inline bool IsAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Only lower-case vowels and ä, ö, ü match, so an initial capital vowel as in "Area" is treated as
// a consonant.
inline bool IsVowel(char32_t c)
{
    switch (c) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'y':
    case 0xE4: // ä
    case 0xF6: // ö
    case 0xFC: // ü
        return true;
    default:
        return false;
    }
}

// Whether the separator at pos, right after a word, ends the sentence: "." before the end, a
// blank or a no-break space; "?" or "!" not doubled.
bool EndsSentence(std::string_view text, size_t pos)
{
    char c = text[pos];
    size_t next = pos + 1;
    if (c == '.') {
        if (next == text.size() || IsAsciiWhiteSpace(text[next]))
            return true;
        return CharAt(text, next).codePoint == kNoBreakSpace;
    }
    if (c == '?' || c == '!')
        return next == text.size() || text[next] != c;
    return false;
}

} // namespace

// The counters of one sentence until it is known to be complete.
struct CTextAnalysis::Sentence {
    uint32_t characters = 0;
    uint32_t rawWords = 0;
    uint32_t words = 0;
    uint32_t syllables = 0;
    uint32_t complexWords = 0;
    uint32_t properNouns = 0;
    uint32_t longestWord = 0;
};

void CTextAnalysis::Init()
{
    Init(GetGlobalPrefs());
}

void CTextAnalysis::Init(const CPrefs& prefs)
{
    // rulesLocation 2 selects dataRulesFolder and any other value selects rulesFolder. The file
    // name is appended directly, so the folder text must end with its path separator.
    const std::string& folder = prefs.rulesLocation == 2 ? prefs.dataRulesFolder : prefs.rulesFolder;
    LoadNoiseWords(folder + "noise.dat");
}

void CTextAnalysis::LoadNoiseWords(const std::string& path)
{
    std::unordered_set<std::string> words;
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    // A missing path or a directory leaves the set empty without a log line; only a file that
    // fails to open or read is logged.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        CFileHandle file;
        std::string content;
        bool readable = file.fopen(path, "rb");
        if (readable) {
            char buffer[8192];
            size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
                content.append(buffer, got);
            readable = std::ferror(file.get()) == 0;
        }
        if (readable) {
            size_t start = 0;
            while (start < content.size()) {
                // One word per line, with a trailing CR removed and empty lines skipped. Nothing
                // else is trimmed or lowered, and IsNoiseWord is asked with lower-cased words, so
                // upper-case entries never match.
                size_t end = content.find('\n', start);
                if (end == std::string::npos)
                    end = content.size();
                std::string_view line(content.data() + start, end - start);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
                if (!line.empty())
                    words.emplace(line);
                start = end + 1;
            }
        } else {
            LogPrintf(LOG_ERRORS, "CTextAnalysis::Init: cannot read %s (error %d), no noise words\n", path.c_str(),
                      errno);
        }
    }
    // The whole set is replaced even when reading failed, so loading an unreadable file clears the
    // words loaded before.
    NoiseWords() = std::move(words);
}

bool CTextAnalysis::IsNoiseWord(const std::string& lowerCaseWord)
{
    const std::unordered_set<std::string>& words = NoiseWords();
    return !words.empty() && words.count(lowerCaseWord) != 0;
}

void CTextAnalysis::PushTextType(uint32_t textType)
{
    m_types.push_back(textType);
    if (textType == kNotEnglish)
        ++m_notEnglish;
    // Pending text from the enclosing context is flushed into the totals first, so it is not
    // counted together with the new block's text.
    if (textType == kBlock)
        Analyse();
}

// Pending text is analysed only when a block closes or the stack becomes empty; other pops return
// an empty record and leave their text pending. The returned record holds just the popped type,
// with m_notEnglish matching it. An empty stack gives a default record.
CTextAnalysis CTextAnalysis::PopTextType()
{
    if (m_types.empty())
        return {};
    uint32_t popped = m_types.back();
    m_types.pop_back();
    if (popped == kNotEnglish)
        --m_notEnglish;
    CTextAnalysis run = (popped == kBlock || m_types.empty()) ? Analyse() : CTextAnalysis();
    run.m_types.assign(1, popped);
    run.m_notEnglish = popped == kNotEnglish ? 1 : 0;
    return run;
}

void CTextAnalysis::AddText(std::string_view text)
{
    // Text of a foreign-language element is dropped rather than kept for later, where it would
    // be counted as English once the element closed.
    if (m_notEnglish > 0)
        return;
    // Text under a kNotProse type is dropped.
    if (!m_types.empty() && m_types.back() == kNotProse)
        return;
    m_pending.append(text);
}

void CTextAnalysis::SetLanguage(std::string_view languageCode)
{
    if (m_types.empty() || languageCode.empty())
        return;
    std::string lower(languageCode);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    // Any code containing "en", such as "en-GB" or "EN", counts as English; "fr" marks the
    // innermost type as not English.
    if (lower.find("en") != std::string::npos)
        return;
    // Only the innermost type is changed, and only once, so a second non-English code on the same
    // element does not raise the count twice; this matches the single decrement in PopTextType.
    if (m_types.back() != kNotEnglish) {
        m_types.back() = kNotEnglish;
        ++m_notEnglish;
    }
}

std::optional<uint32_t> CTextAnalysis::GetTextType() const
{
    if (m_types.empty())
        return std::nullopt;
    return m_types.back();
}

void CTextAnalysis::TakeWord(std::string_view word, uint32_t characters, bool first, Sentence& sentence)
{
    sentence.characters += characters;
    // word is never empty: Analyse calls this only after consuming at least one non-separator
    // character.
    auto lead = static_cast<unsigned char>(word[0]);
    // Every token adds its characters, but one that does not start with an ASCII letter, such as
    // "42" or "über", adds no word, syllables or frequency.
    if (!IsAsciiLetter(lead))
        return;
    uint32_t syllables = CountSyllables(word);
    ++sentence.rawWords;
    ++sentence.words;
    sentence.syllables += syllables;
    sentence.longestWord = std::max(sentence.longestWord, characters);
    // A capitalised word that is not first in its sentence counts as a proper noun and never as
    // complex, even with three or more syllables; the first word can still be complex.
    if (!first && lead >= 'A' && lead <= 'Z')
        ++sentence.properNouns;
    else if (syllables >= 3)
        ++sentence.complexWords;

    // m_scratch is reused across words. AsciiLower changes only ASCII letters, so non-ASCII bytes
    // keep their case.
    m_scratch.assign(word);
    std::transform(m_scratch.begin(), m_scratch.end(), m_scratch.begin(), AsciiLower);
    if (!IsNoiseWord(m_scratch))
        ++m_frequencies.try_emplace(m_scratch, 0).first->second;
}

CTextAnalysis CTextAnalysis::Analyse()
{
    CTextAnalysis result;
    // While a foreign-language type is open, m_pending is kept rather than cleared, so it is
    // analysed once that type is popped.
    if (m_pending.empty() || m_notEnglish > 0)
        return result;

    const std::string_view text = m_pending;
    const size_t end = text.size();
    size_t pos = 0;
    auto skipSeparators = [&] {
        while (pos < end) {
            TextChar c = CharAt(text, pos);
            if (!c.separator)
                break;
            pos += c.length;
        }
    };

    for (;;) {
        skipSeparators();
        if (pos >= end)
            break;
        Sentence sentence;
        bool terminated = false;
        bool first = true;
        for (;;) {
            size_t start = pos;
            uint32_t characters = 0;
            while (pos < end) {
                TextChar c = CharAt(text, pos);
                if (c.separator)
                    break;
                pos += c.length;
                ++characters;
            }
            TakeWord(text.substr(start, pos - start), characters, first, sentence);
            first = false;
            // Only the separator right after a word can end the sentence; the rest of a run
            // of separators ("Wait... what?") is skipped untested.
            if (pos >= end)
                break;
            if (EndsSentence(text, pos)) {
                terminated = true;
                break;
            }
            skipSeparators();
            if (pos >= end)
                break;
        }

        result.m_characters += sentence.characters;
        result.m_rawWords += sentence.rawWords;
        // Characters and raw words count for every sentence, but the other counters count only for
        // a sentence ended by EndsSentence that has at least one word. For example, "Hello world"
        // with no end mark adds 10 characters and 2 raw words, with 0 words and 0 sentences.
        if (terminated && sentence.words > 0) {
            result.m_syllables += sentence.syllables;
            result.m_words += sentence.words;
            result.m_complexWords += sentence.complexWords;
            result.m_properNouns += sentence.properNouns;
            ++result.m_sentences;
            result.m_paragraph = 1;
            result.m_longestWord = std::max(result.m_longestWord, sentence.longestWord);
            result.m_longestSentence = std::max(result.m_longestSentence, sentence.words);
            // result.m_sentences counts only the sentences of this call, so the longest paragraph
            // is the most sentences flushed in one Analyse.
            result.m_longestParagraph = std::max(result.m_longestParagraph, result.m_sentences);
        }
    }

    // The run is added to this object's totals and also returned on its own; PopTextType passes it
    // on.
    Merge(result);
    m_pending.clear();
    return result;
}

void CTextAnalysis::Merge(const CTextAnalysis& other)
{
    m_characters += other.m_characters;
    m_rawWords += other.m_rawWords;
    m_syllables += other.m_syllables;
    m_words += other.m_words;
    m_complexWords += other.m_complexWords;
    m_properNouns += other.m_properNouns;
    m_sentences += other.m_sentences;
    // The paragraph flag is an OR: once either side has a complete sentence it stays 1.
    m_paragraph = (m_paragraph != 0 || other.m_paragraph != 0) ? 1 : 0;
    m_longestWord = std::max(m_longestWord, other.m_longestWord);
    m_longestSentence = std::max(m_longestSentence, other.m_longestSentence);
    m_longestParagraph = std::max(m_longestParagraph, other.m_longestParagraph);
}

std::vector<std::pair<std::string, uint32_t>> CTextAnalysis::GetTopWords() const
{
    using Entry = const std::pair<const std::string, uint32_t>*;
    std::vector<Entry> entries;
    entries.reserve(m_frequencies.size());
    for (const auto& entry : m_frequencies)
        entries.push_back(&entry);
    size_t count = std::min<size_t>(4, entries.size());
    // Pointers are sorted so no string is copied. Only the first count entries are ordered, by
    // frequency descending with ties in alphabetical order, for at most 4 words.
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count), entries.end(),
                      [](Entry a, Entry b) {
                          if (a->second != b->second)
                              return a->second > b->second;
                          return a->first < b->first;
                      });
    std::vector<std::pair<std::string, uint32_t>> top;
    top.reserve(count);
    for (size_t i = 0; i < count; ++i)
        top.emplace_back(entries[i]->first, entries[i]->second);
    return top;
}

float FleschReadingEase(const CTextAnalysis& record)
{
    // Fewer than 10 words, or no complete sentence, gives 100. For example, 20 words in 2
    // sentences with 30 syllables gives 206.825 - 10.15 - 126.9 = 69.775, which is then clamped to
    // 0 through 100.
    if (record.GetWords() < 10 || record.GetSentences() == 0)
        return 100.0f;
    float wordsPerSentence = static_cast<float>(record.GetWords()) / static_cast<float>(record.GetSentences());
    float syllablesPerWord = static_cast<float>(record.GetSyllables()) / static_cast<float>(record.GetWords());
    float ease = 206.825f - 1.015f * wordsPerSentence - 84.6f * syllablesPerWord;
    return std::clamp(ease, 0.0f, 100.0f);
}

double GunningFog(const CTextAnalysis& record)
{
    // For example, 20 words in 2 sentences with 2 complex words gives 0.4 * (10 + 10) = 8.
    if (record.GetWords() < 10 || record.GetSentences() == 0)
        return 0.0;
    double words = record.GetWords();
    return 0.4 * (100.0 * record.GetComplexWords() / words + words / record.GetSentences());
}

uint32_t CountSyllables(std::string_view word)
{
    // The "ed" ending is removed first: "jumped" becomes "jump", whose single "u" followed by "m"
    // gives 1.
    if (word.ends_with("ed"))
        word.remove_suffix(2);
    uint32_t count = 0;
    size_t pos = 0;
    while (pos < word.size()) {
        TextChar c = CharAt(word, pos);
        size_t next = pos + c.length;
        // A final vowel has nothing after it and is never counted on its own.
        if (IsVowel(c.codePoint) && next < word.size()) {
            TextChar following = CharAt(word, next);
            if (!IsVowel(following.codePoint)) {
                ++count;
                next += following.length;
            }
        }
        pos = next;
    }
    // A word with no counted vowel still has one syllable.
    return std::max<uint32_t>(count, 1);
}
