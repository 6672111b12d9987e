// Entry point of the program.
#include <cstdio>

#include "foundation/DebugLog.h"

int main(int argc, char** argv)
{
    InitDebugLog(argc, argv);
    std::printf("Quorvale 3.0\n");
    TermDebugLog();
    return 0;
}
