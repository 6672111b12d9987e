// Fuzz target: the printer blocks a document carries. Whatever decodes is printable and encodes
// back to the same bytes.
//
// Input: one byte n, then the device-mode block (at most n bytes), then the device-names block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engines/print/PrinterSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = std::min<size_t>(data[0], size - 1);
    const std::vector<uint8_t> mode(data + 1, data + 1 + split);
    const std::vector<uint8_t> names(data + 1 + split, data + size);
    if (std::optional<PrinterSettings> settings = DecodePrinterBlocks(mode, names)) {
        if (!IsPrintableSettings(*settings) || EncodeDeviceMode(*settings) != mode ||
            EncodeDeviceNames(*settings) != names)
            std::abort();
    }
    return 0;
}
