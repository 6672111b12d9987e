// Look-up of the message table, the string table and the system error texts.
#include "foundation/MessageTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "foundation/Error.h"

namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

// Each MESSAGE line of the .def file becomes one row. Find scans the rows in order, so when a code
// appears twice the first row wins.
constexpr CodeText kMessages[] = {
#define MESSAGE(code, text) {code, text},
#include "MessageTable.def"
#undef MESSAGE
};

constexpr CodeText kStrings[] = {
#define STRING(id, text) {id, text},
#include "StringTable.def"
#undef STRING
};

// The same .def file is read twice. Here only the SYSERR rows expand; ERRNO_MAP expands to
// nothing. kErrnoMap below does the reverse.
constexpr CodeText kSystemTexts[] = {
#define SYSERR(code, text) {code, text},
#define ERRNO_MAP(name, number)
#include "SystemErrors.def"
#undef SYSERR
#undef ERRNO_MAP
};

struct ErrnoRow {
    int errnoValue;
    uint32_t number;
};

constexpr ErrnoRow kErrnoMap[] = {
#define SYSERR(code, text)
#define ERRNO_MAP(name, number) {name, number},
#include "SystemErrors.def"
#undef SYSERR
#undef ERRNO_MAP
};

// A linear scan that returns the first row with the code, or null when no row has it.
const char* Find(const CodeText* begin, const CodeText* end, uint32_t code)
{
    auto it = std::find_if(begin, end, [code](const CodeText& row) { return row.code == code; });
    return it == end ? nullptr : it->text;
}

} // namespace

// Example: "%1 of %2 (100%%)" with {"a", "b"} gives "a of b (100%)". A '%' that is last in the
// text, or that is followed by a character other than '%' or a digit from 1 to 9, is copied
// unchanged.
std::string FillInserts(std::string_view text, std::initializer_list<std::string_view> inserts)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char next = text[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
        } else if (next >= '1' && next <= '9') {
            size_t number = next - '0';
            ++i;
            // At most two digits are read. "%123" is placeholder 12 followed by a literal "3".
            // "%0" is not a placeholder, because the first digit must be 1 to 9.
            if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
                number = number * 10 + (text[i + 1] - '0');
                ++i;
            }
            // A number larger than the count of inserts produces nothing. Example: "%3" with two
            // inserts vanishes from the output.
            if (number <= inserts.size())
                out += *(inserts.begin() + (number - 1));
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> FormatMessageTableText(uint32_t code, std::initializer_list<std::string_view> inserts)
{
    const char* text = Find(std::begin(kMessages), std::end(kMessages), code);
    if (!text)
        return std::nullopt;
    return FillInserts(text, inserts);
}

std::optional<std::string> FormatSystemErrorText(uint32_t code, std::initializer_list<std::string_view> inserts)
{
    if (const char* text = Find(std::begin(kSystemTexts), std::end(kSystemTexts), code))
        return FillInserts(text, inserts);
    // A code in the errno facility carries the errno value in its low 28 bits, as
    // ErrnoToSystemError builds it. The bare facility value is excluded. The operating system's
    // text is returned with ".\r\n" appended, and the inserts are not used.
    if ((code & 0xF0000000u) == kErrnoFacility && code != kErrnoFacility) {
        int errnoValue = static_cast<int>(code & 0x0FFFFFFFu);
        char buffer[256];
        // GNU strerror_r returns the text, which need not be in the buffer.
        const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
        return std::string(text) + ".\r\n";
    }
    return std::nullopt;
}

std::string_view LoadStringTableText(uint32_t id)
{
    const char* text = Find(std::begin(kStrings), std::end(kStrings), id);
    return text ? std::string_view(text) : std::string_view();
}

std::string FormatStringTableText(uint32_t id, ...)
{
    va_list args;
    va_start(args, id);
    std::string text = VFormatStringTableText(id, args);
    va_end(args);
    return text;
}

std::string VFormatStringTableText(uint32_t id, va_list args)
{
    std::string_view format = LoadStringTableText(id);
    if (format.empty())
        return {};
    // The table's texts are literals, so the view is terminated.
    va_list measure;
    va_copy(measure, args);
    // This first pass measures the output with a null buffer. It uses a copy because a va_list
    // cannot be reused once it has been consumed. A result of zero or below covers both an empty
    // output and a format error.
    int n = std::vsnprintf(nullptr, 0, format.data(), measure);
    va_end(measure);
    if (n <= 0)
        return {};
    // One extra byte is allocated for the terminator that vsnprintf writes; the resize removes it
    // afterwards.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format.data(), args);
    out.resize(static_cast<size_t>(n));
    return out;
}

uint32_t ErrnoToSystemError(int errnoValue)
{
    for (const ErrnoRow& row : kErrnoMap)
        if (row.errnoValue == errnoValue)
            return row.number;
    // An errno value without a table row is folded into the errno facility, so
    // FormatSystemErrorText can still find a text for it through strerror_r.
    return kErrnoFacility | static_cast<uint32_t>(errnoValue);
}
