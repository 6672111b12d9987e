// Utf8ToLower over QChar's case tables.
#include "platform/UnicodeCase.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>

std::string Utf8ToLower(std::string_view text)
{
    // ASCII text, the usual case, needs no decoding.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    // fromUtf8 turns every invalid sequence into U+FFFD.
    QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QList<uint> codePoints = decoded.toUcs4();
    for (uint& codePoint : codePoints)
        codePoint = QChar::toLower(static_cast<char32_t>(codePoint));
    QByteArray bytes = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size())
                           .toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
