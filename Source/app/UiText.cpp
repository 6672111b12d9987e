// The texts of the user interface.
#include "app/UiText.h"

#include "foundation/MiscUtil.h"

namespace {

constexpr std::string_view kPlaceholder = "_PRODUCT_";

} // namespace

std::string ReplaceProductName(std::string_view text)
{
    const std::string name = LoadUtf8String(kIdsProductName);
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(kPlaceholder); at != std::string_view::npos; at = text.find(kPlaceholder, from)) {
        out.append(text.substr(from, at - from));
        out += name;
        from = at + kPlaceholder.size();
    }
    out.append(text.substr(from));
    return out;
}

QString ReplaceProductName(const QString& text)
{
    QString out = text;
    return out.replace(QString::fromUtf8(kPlaceholder.data(), static_cast<qsizetype>(kPlaceholder.size())),
                       QString::fromStdString(LoadUtf8String(kIdsProductName)));
}

std::string UiTextUtf8(uint32_t id)
{
    return ReplaceProductName(LoadUtf8String(id));
}

QString UiText(uint32_t id)
{
    return QString::fromStdString(UiTextUtf8(id));
}

std::string_view StripMenuTab(std::string_view text)
{
    return text.substr(0, text.find('\t'));
}

QString PlainUiText(std::string_view text, bool oneLine)
{
    QString in = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString out;
    out.reserve(in.size());
    bool lineBreak = false;
    for (QChar c : in) {
        const bool isBreak = c == u'\n' || c == u'\r';
        if (isBreak && oneLine) {
            if (!lineBreak && !out.isEmpty())
                out += u' ';
            lineBreak = true;
            continue;
        }
        lineBreak = false;
        if (c == u'\r')
            continue;
        out += (c != u'\n' && (c.unicode() < 0x20 || c.unicode() == 0x7F)) ? QChar(u' ') : c;
    }
    return out;
}
