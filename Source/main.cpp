// Entry point of the program.
#include <cstdio>

#include "foundation/DebugLog.h"
#include "foundation/UrlHooks.h"

int main(int argc, char** argv)
{
    InitDebugLog(argc, argv);
    RegisterUrlCanonicalizer();
    std::printf("Quorvale 3.0\n");
    TermDebugLog();
    return 0;
}
