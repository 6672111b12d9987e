// Fuzz target: a site's check-result history read from any text (a setting or a document from
// someone else). Whatever reads must write a text that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checking/BenchmarkSet.h"
#include "foundation/Error.h"
#include "platform/XmlLayer.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBenchmarkSet set;
    try {
        set.SetXml(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (CError* error) {
        CErrorHolder held(error);
        if (!set.IsEmpty())
            std::abort();
        return 0;
    }
    const std::string written = set.GetXml(false);
    CBenchmarkSet again;
    try {
        again.SetXml(written);
    } catch (CError* error) {
        CErrorHolder held(error);
        std::abort();
    }
    if (again.GetXml(false) != written || again.GetXml(true) != set.GetXml(true))
        std::abort();
    return 0;
}
