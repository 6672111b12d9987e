// Fuzz target: any bytes through the script scanner and grammar (ScriptFuzz.h). No crash, leak,
// exception or unbalanced tree; linear time (the options' time limit per input).
#include "ScriptFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return script_fuzz::FuzzScript(data, size);
}
