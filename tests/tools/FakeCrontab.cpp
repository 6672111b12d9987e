// A stand-in crontab program for the scheduler's tests. "-l" prints the table kept in the file
// named by $QV_FAKE_CRONTAB_FILE, or says "no crontab for u" with status 1 when there is none;
// "-" reads a whole table from standard input and stores it, refusing (status 1, a message) a
// table whose last line lacks its newline or with a line that is neither a comment, a blank
// line, a setting nor five time fields and a command, as cron's own crontab does.
// $QV_FAKE_CRONTAB_FAIL = read, write or hang makes "-l" fail, "-" fail, or any call hang. Each
// call appends its arguments as a line to the file's name followed by ".log".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether cron would take the line: a comment, blank, NAME=value, "@word command" or five time
// fields and a command.
bool AcceptsLine(const std::string& line)
{
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    if (start == line.size() || line[start] == '#')
        return true;
    size_t equals = line.find('=', start);
    if (equals != std::string::npos) {
        size_t end = equals;
        while (end > start && IsBlank(line[end - 1]))
            --end;
        if (end > start && line.find_first_of(" \t", start) >= end)
            return true;
    }
    std::istringstream words(line.substr(start));
    std::string first;
    words >> first;
    int fields = first[0] == '@' ? 5 : 1;
    std::string word;
    while (fields < 6 && words >> word)
        ++fields;
    return fields == 6;
}

int Refuse(const std::string& why)
{
    std::cerr << "crontab: " << why << "\nerrors in crontab file, can't install.\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const char* file = std::getenv("QV_FAKE_CRONTAB_FILE");
    if (file == nullptr) {
        std::cerr << "crontab: QV_FAKE_CRONTAB_FILE is not set\n";
        return 2;
    }
    std::string table = file;
    {
        std::ofstream log(table + ".log", std::ios::app);
        for (int i = 1; i < argc; ++i)
            log << (i > 1 ? " " : "") << argv[i];
        log << "\n";
    }
    const char* failSetting = std::getenv("QV_FAKE_CRONTAB_FAIL");
    const std::string fail = failSetting != nullptr ? failSetting : "";
    if (fail == "hang") {
        for (;;)
            ::pause();
    }
    const std::string option = argc > 1 ? argv[1] : "";
    if (option == "-l") {
        if (fail == "read") {
            std::cerr << "crontab: cannot read the table\n";
            return 2;
        }
        std::ifstream in(table, std::ios::binary);
        if (!in) {
            std::cerr << "no crontab for u\n";
            return 1;
        }
        std::cout << in.rdbuf();
        return 0;
    }
    if (option != "-") {
        std::cerr << "usage: crontab -l | crontab -\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (fail == "write")
        return Refuse("the table was refused");
    if (!text.empty() && text.back() != '\n')
        return Refuse("premature EOF: the last line lacks its newline");
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
        if (!AcceptsLine(line))
            return Refuse("line " + std::to_string(number) + ": bad minute or missing command");
    const std::string partial = table + ".new";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out)
            return Refuse("cannot write the table");
    }
    return std::rename(partial.c_str(), table.c_str()) == 0 ? 0 : Refuse("cannot store the table");
}
