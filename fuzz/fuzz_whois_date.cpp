// Fuzz target: the WHOIS date reader over any answer, with both phrase lists. The result is
// either the default or the local midnight of a date from 1900 to 9999.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "checking/Whois.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_zone = [] {
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
        return true;
    }();
    (void)s_zone;
    std::string_view answer(reinterpret_cast<const char*>(data), size);
    constexpr int64_t kDefault = -1;
    for (auto phrases : {kWhoisCreationPhrases, kWhoisExpiryPhrases}) {
        int64_t date = ParseWhoisDate(phrases, answer, kDefault);
        if (date == kDefault)
            continue;
        std::time_t seconds = static_cast<std::time_t>(date);
        std::tm fields{};
        if (localtime_r(&seconds, &fields) == nullptr || fields.tm_year < 0 || fields.tm_year > 9999 - 1900 ||
            fields.tm_min != 0 || fields.tm_sec != 0)
            std::abort();
    }
    return 0;
}
