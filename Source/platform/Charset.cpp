// The character-set converter over glibc iconv.
//
// No "//IGNORE" or "//TRANSLIT": glibc reports an error at the end even after an ignoring
// conversion, so each undecodable byte is handled here. An iconv_t holds shift state and must
// not be shared between threads, so each thread keeps its own, reset before every use.
#include "platform/Charset.h"

#include <array>
#include <cerrno>
#include <iconv.h>

namespace {

constexpr size_t kCharsetCount = static_cast<size_t>(SystemCharset::Count);

constexpr std::array<const char*, kCharsetCount> kIconvNames = {
    "ANSI_X3.4-1968", "IBM866",      "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",  "ISO-8859-4",   "ISO-8859-5",
    "ISO-8859-6",     "ISO-8859-7",  "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "ISO-8859-13",  "ISO-8859-14",
    "ISO-8859-15",    "ISO-8859-16", "KOI8-R",     "KOI8-U",     "MACINTOSH",   "MAC-CYRILLIC", "CP874",
    "CP1250",         "CP1251",      "CP1252",     "CP1253",     "CP1254",      "CP1255",       "CP1256",
    "CP1257",         "CP1258",      "GBK",        "GB18030",    "BIG5-HKSCS",  "CP950",        "EUC-JP",
    "ISO-2022-JP",    "CP932",       "CP949",
};

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// This thread's converters, opened on first use and closed when the thread ends.
class ConverterCache {
public:
    ConverterCache() { m_handles.fill(kNoConverter); }
    ~ConverterCache()
    {
        for (iconv_t handle : m_handles)
            if (handle != kNoConverter)
                iconv_close(handle);
    }
    ConverterCache(const ConverterCache&) = delete;
    ConverterCache& operator=(const ConverterCache&) = delete;

    iconv_t Get(SystemCharset charset)
    {
        size_t index = static_cast<size_t>(charset);
        if (m_handles[index] == kNoConverter && !m_failed[index]) {
            m_handles[index] = iconv_open("UTF-8", kIconvNames[index]);
            m_failed[index] = m_handles[index] == kNoConverter;
        }
        return m_handles[index];
    }

private:
    std::array<iconv_t, kCharsetCount> m_handles;
    std::array<bool, kCharsetCount> m_failed{};
};

thread_local ConverterCache t_converters;

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Without a converter (a broken installation) only ASCII survives.
std::string AsciiOnly(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += kReplacement;
    }
    return out;
}

} // namespace

const char* SystemCharsetName(SystemCharset charset)
{
    size_t index = static_cast<size_t>(charset);
    return index < kCharsetCount ? kIconvNames[index] : "";
}

std::string SystemCharsetToUtf8(SystemCharset charset, std::string_view bytes)
{
    if (static_cast<size_t>(charset) >= kCharsetCount)
        return AsciiOnly(bytes);
    iconv_t cd = t_converters.Get(charset);
    if (cd == kNoConverter)
        return AsciiOnly(bytes);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    std::string out;
    // Most text grows by less than half; E2BIG grows the buffer when it does not.
    out.resize(bytes.size() + bytes.size() / 2 + 16);
    size_t used = 0;
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    auto ensureRoom = [&](size_t room) {
        if (out.size() - used < room)
            out.resize(out.size() * 2 + room);
    };
    for (;;) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t result = iconv(cd, inLeft != 0 ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        int error = errno;
        used = static_cast<size_t>(outPtr - out.data());
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2);
        } else if (error == EINVAL) {
            // A sequence cut off at the end of the text.
            ensureRoom(3);
            out.replace(used, 3, kReplacement, 3);
            used += 3;
            break;
        } else {
            // EILSEQ (or anything unexpected): this byte cannot be decoded; go on after it.
            ensureRoom(3);
            out.replace(used, 3, kReplacement, 3);
            used += 3;
            ++in;
            --inLeft;
            if (inLeft == 0)
                break;
        }
    }
    out.resize(used);
    return out;
}
