// The link extractor and robots.txt reader under test: the site model's fixture with the real
// readers, pages parsed from text, and the links they found as comparable rows.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "../ModelTestSupport.h"
#include "support/TempDir.h"

namespace scan_test {

// One extracted link: type, text as written, position and link flags.
struct LinkRow {
    int32_t type;
    std::string text;
    int32_t line;
    int32_t column;
    uint32_t flags;
    friend bool operator==(const LinkRow&, const LinkRow&) = default;
    friend std::ostream& operator<<(std::ostream& os, const LinkRow& row)
    {
        return os << "{" << row.type << ", \"" << row.text << "\", " << row.line << ", " << row.column << ", "
                  << row.flags << "}";
    }
};

// The fixture's fixed files.
std::string FixturePath(std::string_view name);

class ScanTest : public model_test::ModelTest {
protected:
    static constexpr const char* kStartUrl = "http://www.qtest.localhost/dir/page.htm";

    void SetUp() override;
    // A start page of a check in scope with html as its downloaded file, parsed.
    CPage* ParseText(std::string_view html, int32_t scope = ScopeMap, int32_t line = 0, int32_t column = 0);
    // Writes text into the test's folder and returns the path.
    std::string WriteFile(std::string_view name, std::string_view text) { return m_dir.Write(name, text); }
    static std::vector<LinkRow> Rows(const CPage& page);

    TempDir m_dir;
};

} // namespace scan_test
