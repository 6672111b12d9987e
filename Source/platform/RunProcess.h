// Running a short-lived program to its end: its input written, its output and error read
// together, a time limit. For tools such as crontab whose answer the caller needs.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct ProcessResult {
    int startError = 0;    // errno of a failed start (nothing ran); 0 once started
    bool timedOut = false; // killed at the time limit
    int exitStatus = -1;   // the exit status; -1 when it ended by a signal or did not start
    int signal = 0;        // the signal that ended it
    std::string output;    // standard output, at most outputCap bytes
    std::string error;     // standard error, at most outputCap bytes
};

// Runs the program at the absolute path argv[0] with exactly these arguments, no shell in
// between, with this process's environment and LC_ALL=C; input on its standard input, both of
// its outputs read as they come (a child filling one pipe never stalls the other or the
// writer). Killed with SIGKILL when it has not ended within timeLimit. Output beyond outputCap
// is read and dropped.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds timeLimit, size_t outputCap);
