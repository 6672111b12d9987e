// A stand-in tool for the tests that start programs: writes its process id, its arguments
// (hex-encoded, so that any byte survives), its open descriptors with their targets, its working
// folder and its environment (both hex-encoded) to the file named by $QV_RECORD_FILE, then ends.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

std::string Hex(const char* text)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char* p = text; *p; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const char* recordFile = std::getenv("QV_RECORD_FILE");
    if (recordFile == nullptr)
        return 2;
    std::string record = "pid " + std::to_string(::getpid()) + "\n";
    for (int i = 0; i < argc; ++i)
        record += "arg " + Hex(argv[i]) + "\n";
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        int own = ::dirfd(fds);
        while (dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
                continue;
            char target[4096] = {};
            std::string link = std::string("/proc/self/fd/") + entry->d_name;
            ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            record += std::string("fd ") + entry->d_name + " " + (n > 0 ? std::string(target, n) : "?") + "\n";
        }
        ::closedir(fds);
    }
    char folder[4096] = {};
    if (::getcwd(folder, sizeof folder) != nullptr)
        record += "cwd " + Hex(folder) + "\n";
    for (char** entry = environ; *entry != nullptr; ++entry)
        record += "env " + Hex(*entry) + "\n";
    // Written under another name first, so that the test never reads half a record.
    std::string partial = std::string(recordFile) + ".part";
    FILE* out = std::fopen(partial.c_str(), "w");
    if (out == nullptr)
        return 1;
    std::fwrite(record.data(), 1, record.size(), out);
    std::fclose(out);
    return std::rename(partial.c_str(), recordFile) == 0 ? 0 : 1;
}
