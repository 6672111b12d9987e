// Fuzz target: any bytes through the script checker into a page model (ScriptFuzz.h). No crash,
// leak, exception, unbalanced or ill-formed model; linear time (the options' time limit per
// input).
#include "ScriptFuzz.h"
#include "platform/XmlLayer.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    InitXmlLayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return script_fuzz::FuzzScript(data, size);
}
