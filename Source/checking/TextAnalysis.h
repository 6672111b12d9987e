// CTextAnalysis: the prose statistics of one page check (words, sentences, syllables, word
// frequencies), fed element by element while the page model is built, and the readability
// scores derived from them.
//
// Text is UTF-8. Separators are ASCII white space, ASCII punctuation and U+00A0; every other
// character (an invalid byte counts as one) belongs to a word, and lengths count characters.
// Nothing here consults <cctype> or the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CPrefs;

class CTextAnalysis {
public:
    // Text types of open elements.
    static constexpr uint32_t kInline = 0;
    static constexpr uint32_t kBlock = 1;
    static constexpr uint32_t kNotProse = 2;
    static constexpr uint32_t kNotEnglish = 3;

    // Fills the process-wide noise-word set from "noise.dat" in the rules folder the global
    // settings select (the data folder's under location 2, else the install folder's).
    // Called once at start-up before any check; a later call replaces the set.
    static void Init();
    static void Init(const CPrefs& prefs);
    // The same from one file: every line without its final CR, blank lines skipped. A missing
    // file (or a folder) gives an empty set; an unreadable one too, logged.
    static void LoadNoiseWords(const std::string& path);
    static bool IsNoiseWord(const std::string& lowerCaseWord);

    // An element opens; a block analyses what was gathered before it.
    void PushTextType(uint32_t textType);
    // An element closes: the statistics of its last text run when it was a block (or the
    // outermost element), else an empty record; either carries the popped type. Without an
    // open element, an empty record with no type.
    CTextAnalysis PopTextType();
    // Character data of the innermost element; dropped inside non-prose elements and while a
    // non-English element is open.
    void AddText(std::string_view text);
    // The lang attribute of the innermost element: a code without "en" marks it non-English.
    void SetLanguage(std::string_view languageCode);
    // Analyses the pending text, merges the result into this record's totals and returns it.
    // While a non-English element is open nothing happens and the text stays pending.
    CTextAnalysis Analyse();
    // Up to four words, most frequent first, equal counts in byte order of the word.
    std::vector<std::pair<std::string, uint32_t>> GetTopWords() const;

    uint32_t GetCharacters() const { return m_characters; }
    uint32_t GetRawWords() const { return m_rawWords; }
    uint32_t GetSyllables() const { return m_syllables; }
    uint32_t GetWords() const { return m_words; }
    uint32_t GetComplexWords() const { return m_complexWords; }
    uint32_t GetProperNouns() const { return m_properNouns; }
    uint32_t GetSentences() const { return m_sentences; }
    uint32_t GetParagraph() const { return m_paragraph; }
    uint32_t GetLongestWord() const { return m_longestWord; }
    uint32_t GetLongestSentence() const { return m_longestSentence; }
    uint32_t GetLongestParagraph() const { return m_longestParagraph; }
    // Lower-cased words that are not noise words, with their counts.
    const std::unordered_map<std::string, uint32_t>& GetWordFrequencies() const { return m_frequencies; }
    const std::string& GetPendingText() const { return m_pending; }
    // The innermost text type; none for an empty stack.
    std::optional<uint32_t> GetTextType() const;
    size_t GetDepth() const { return m_types.size(); }

private:
    struct Sentence;

    // Adds the counters of other: sums, the larger of the longest-fields, either flag.
    void Merge(const CTextAnalysis& other);
    // Counts one word of a sentence; the frequencies go into this record.
    void TakeWord(std::string_view word, uint32_t characters, bool first, Sentence& sentence);

    uint32_t m_characters = 0;
    uint32_t m_rawWords = 0;
    uint32_t m_syllables = 0;
    uint32_t m_words = 0;
    uint32_t m_complexWords = 0;
    uint32_t m_properNouns = 0;
    uint32_t m_sentences = 0;
    uint32_t m_paragraph = 0;
    uint32_t m_longestWord = 0;
    uint32_t m_longestSentence = 0;
    uint32_t m_longestParagraph = 0;
    std::unordered_map<std::string, uint32_t> m_frequencies;
    std::string m_pending;
    std::vector<uint32_t> m_types;
    // Entries of m_types that are kNotEnglish, so that the test costs nothing on deep pages.
    size_t m_notEnglish = 0;
    std::string m_scratch; // the lower-cased word being counted
};

// Flesch reading ease in single precision: 100 below 10 words or without a sentence, else
// limited to 0..100.
float FleschReadingEase(const CTextAnalysis& record);
// Gunning fog index: 0 below 10 words or without a sentence.
double GunningFog(const CTextAnalysis& record);
// Syllables of a word as written (at least 1): a final "ed" is dropped, then every lower-case
// vowel (a e i o u y ä ö ü) followed by a non-vowel counts and skips the next character.
uint32_t CountSyllables(std::string_view word);
