// Runs a shell command and reads its standard output, for tests that run the program's tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// The command's standard output; its exit status (or -1 when it did not exit) in status.
inline std::string CommandOutput(const std::string& command, int* status)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    int result = pipe != nullptr ? ::pclose(pipe) : -1;
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}
