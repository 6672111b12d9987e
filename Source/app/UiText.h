// Texts of the user interface: string-table entries with the placeholder "_PRODUCT_" replaced by
// the product name (string 40225), as UTF-8 or as a QString for the widgets.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint32_t kIdsProductName = 40225;

// text with each "_PRODUCT_" replaced by the product name.
std::string ReplaceProductName(std::string_view text);
QString ReplaceProductName(const QString& text);
inline std::string ReplaceProductName(const char* text)
{
    return ReplaceProductName(std::string_view(text));
}
// The string-table text of id with the product name in; empty when absent.
std::string UiTextUtf8(uint32_t id);
QString UiText(uint32_t id);
// The part of a menu text before its "\t" (Qt would show the rest as a second shortcut).
std::string_view StripMenuTab(std::string_view text);
// Outside text for a label (shown as plain text, never markup): invalid UTF-8 replaced, each run
// of line breaks one blank when oneLine (else kept as line breaks), other control characters
// blanks.
QString PlainUiText(std::string_view text, bool oneLine);
