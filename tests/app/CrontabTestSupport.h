// Helpers of the scheduler's tests: files read whole, what cron does to a command, the text of a
// thrown error, and the stand-in crontab program (qv_fake_crontab) with its table in a folder of
// the test's own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "support/TempDir.h"

namespace crontab_test {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What cron does to a command: "\%" gives "%", any other escaped byte stays with its backslash,
// and a bare "%" ends the command.
inline std::string CronTranslate(std::string_view command)
{
    std::string out;
    bool escaped = false;
    for (char c : command) {
        if (escaped) {
            if (c != '%')
                out += '\\';
            out += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '%') {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

// The text of the CError the call throws ("" when it throws none); its code into code.
template <typename F> std::string ErrorText(F&& call, uint32_t* code = nullptr)
{
    try {
        call();
    } catch (CError* e) {
        CErrorHolder held(e);
        if (code)
            *code = e->GetCode();
        return e->GetText().empty() ? "(no text)" : e->GetText();
    }
    return {};
}

#ifdef QV_FAKE_CRONTAB
// qv_fake_crontab as the scheduler's crontab ($QUORVALE_CRONTAB) over a table in a fresh folder.
class FakeCrontabProgram {
public:
    FakeCrontabProgram() : table(dir / "table")
    {
        ::setenv("QV_FAKE_CRONTAB_FILE", table.c_str(), 1);
        ::unsetenv("QV_FAKE_CRONTAB_FAIL");
        ::setenv("QUORVALE_CRONTAB", QV_FAKE_CRONTAB, 1);
    }
    ~FakeCrontabProgram()
    {
        ::unsetenv("QV_FAKE_CRONTAB_FAIL");
        ::unsetenv("QUORVALE_CRONTAB");
        ::unsetenv("QV_FAKE_CRONTAB_FILE");
    }
    FakeCrontabProgram(const FakeCrontabProgram&) = delete;
    FakeCrontabProgram& operator=(const FakeCrontabProgram&) = delete;

    std::string LockPath() const { return dir / "crontab.lock"; }
    void SetTable(std::string_view text) const { dir.Write("table", text); }
    std::string Table() const { return ReadAll(table); }
    // The calls of "crontab -" so far.
    int Writes() const
    {
        std::istringstream log(ReadAll(table + ".log"));
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line == "-" ? 1 : 0;
        return count;
    }

    TempDir dir;
    std::string table;
};
#endif

} // namespace crontab_test
