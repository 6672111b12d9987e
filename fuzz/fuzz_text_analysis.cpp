// Fuzz target: the text statistics driven by a stream of operations decoded from the input,
// as the checker framework would drive them from a hostile page. Checks the invariants that
// hold for any text: counted words never exceed raw words, sentences never exceed words,
// both scores stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "checking/TextAnalysis.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckRecord(const CTextAnalysis& t)
{
    Check(t.GetWords() <= t.GetRawWords());
    Check(t.GetSentences() <= t.GetWords());
    Check(t.GetComplexWords() + t.GetProperNouns() <= t.GetWords());
    Check(t.GetSyllables() >= t.GetWords());
    Check(t.GetLongestWord() <= t.GetCharacters());
    Check(t.GetLongestSentence() <= t.GetWords());
    Check(t.GetLongestParagraph() <= t.GetSentences());
    float ease = FleschReadingEase(t);
    Check(ease >= 0.0f && ease <= 100.0f);
    Check(GunningFog(t) >= 0.0);
}

} // namespace

// Each operation is one byte: the low two bits choose push, pop, language or text; the rest is
// the text type or the length of the text or language code that follows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTextAnalysis t;
    size_t pos = 0;
    auto take = [&](size_t length) {
        length = length < size - pos ? length : size - pos;
        std::string_view piece(reinterpret_cast<const char*>(data) + pos, length);
        pos += length;
        return piece;
    };
    while (pos < size) {
        uint8_t op = data[pos++];
        switch (op & 3) {
        case 0:
            t.PushTextType((op >> 2) & 3);
            break;
        case 1:
            CheckRecord(t.PopTextType());
            break;
        case 2:
            t.SetLanguage(take(op >> 6));
            break;
        default:
            t.AddText(take(op >> 2));
            break;
        }
    }
    while (t.GetDepth() > 0)
        CheckRecord(t.PopTextType());
    CheckRecord(t.Analyse());
    CheckRecord(t);
    Check(t.GetTopWords().size() <= 4);
    return 0;
}
