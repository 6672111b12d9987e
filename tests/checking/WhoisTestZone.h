// The fixed time zone of the WHOIS date tests (one hour east, with summer time) and the local
// midnights expected in it.
#pragma once

#include <ctime>
#include <memory>

#include "support/ScopedEnv.h"

class FixedTestZone {
public:
    FixedTestZone() { ::tzset(); }
    ~FixedTestZone()
    {
        m_zone.reset();
        ::tzset();
    }
    FixedTestZone(const FixedTestZone&) = delete;
    FixedTestZone& operator=(const FixedTestZone&) = delete;

    static int64_t Midnight(int year, int month, int day)
    {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_isdst = -1;
        return std::mktime(&fields);
    }

private:
    std::unique_ptr<ScopedEnv> m_zone = std::make_unique<ScopedEnv>("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
};
