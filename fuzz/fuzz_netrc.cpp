// publish.netrc's reader: any bytes parse or fail with a reason, never crash; what parses writes
// back to a text that parses to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/NetrcFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<NetrcFile> file = NetrcFile::Parse(text, &error);
    if (!file) {
        if (error.empty())
            std::abort();
        return 0;
    }
    const std::string written = file->Format();
    std::optional<NetrcFile> again = NetrcFile::Parse(written, &error);
    if (!again || again->Format() != written)
        std::abort();
    for (const NetrcEntry& entry : file->Entries())
        if (again->Find(entry.machine, entry.login) == nullptr)
            std::abort();
    return 0;
}
