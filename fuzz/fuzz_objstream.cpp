// Fuzz target: the object-stream reader on arbitrary bytes, with the test-only classes. Any
// input gives a clean error or a graph whose every reference can be followed; everything is
// destroyed exactly once and the string pool ends with every count at zero.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../tests/foundation/PersistentTestClasses.h"
#include "FuzzInput.h"
#include "foundation/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_registered = (RegisterTestPersistentClasses(), true);
    (void)s_registered;

    std::vector<char> buffer;
    FILE* file = OpenBytes(buffer, data, size);
    if (file == nullptr)
        return 0;
    volatile int64_t sink = 0;
    try {
        CObjIStream is;
        is.Open(file, kAnyKindTag, kDocumentSecondTag);
        std::unique_ptr<CPersistentObj> root = is.TakeObject<CPersistentObj>();
        std::vector<std::unique_ptr<CPersistentObj>> rest = is.ReleaseUntaken();
        sink = sink + FollowReferences(root.get());
        for (const auto& object : rest)
            sink = sink + FollowReferences(object.get());
    } catch (CError* e) {
        DeleteError(e);
    }
    std::fclose(file);
    if (!EmptyStringPoolForTests())
        std::abort(); // a pooled text was leaked or released too often
    return 0;
}
