// The message table (texts of the program's error codes), the string table (short
// user-interface texts by number) and the system texts of the operating-system errors.
// The tables themselves are data in resources/.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The message-table text of a code with its "%1"-style inserts filled in; none when the
// table has no entry. A placeholder without an insert is left out.
std::optional<std::string> FormatMessageTableText(uint32_t code, std::initializer_list<std::string_view> inserts);

// The system text of an operating-system error number or result code, inserts filled in.
std::optional<std::string> FormatSystemErrorText(uint32_t code, std::initializer_list<std::string_view> inserts);

// A string-table text by id; empty when absent.
std::string_view LoadStringTableText(uint32_t id);

// A string-table text used as a printf format for the arguments; empty when the text is absent.
// Only the program's own texts are formats, so the arguments match them.
std::string FormatStringTableText(uint32_t id, ...);
std::string VFormatStringTableText(uint32_t id, va_list args);

// Fills "%1" ... "%99" placeholders; "%%" stands for "%".
std::string FillInserts(std::string_view text, std::initializer_list<std::string_view> inserts);
