// Starting other programs and the time this process started.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts argv[0] (searched on PATH when it holds no "/") with exactly these arguments, no
// shell in between: standard input and output on /dev/null, no other inherited descriptor,
// an empty signal mask and default signal actions, in a session of its own so that it
// outlives this process. Not waited for; a detached thread reaps it when it ends.
// Returns 0 or the errno of the failed start; stores the child's id in pid when given.
int StartDetachedProcess(const std::vector<std::string>& argv, pid_t* pid = nullptr);

// A child started with pipes to its standard input and output. The ends kept here are
// close-on-exec; -1 where none is open.
struct PipedProcess {
    pid_t pid = -1;
    int toChild = -1;   // write end of the child's descriptor 0
    int fromChild = -1; // read end of the child's descriptor 1
};

// Starts the program at the absolute path argv[0] with exactly these arguments and exactly this
// environment ("NAME=value" entries, nothing inherited), no shell in between: descriptor 0 and 1
// on fresh pipes, 2 on /dev/null, no other inherited descriptor, an empty signal mask and
// default signal actions, in this process's session. The child is neither detached nor reaped:
// the caller closes its ends, kills it by id and reaps it with waitpid.
// Returns 0 or the errno of the failed start (ENOENT for a path that is not absolute).
int StartPipedProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    PipedProcess& started);

// The full path of the program name found first on $PATH: only absolute entries are searched
// (empty and relative ones would take programs from the current folder), and only a regular
// file with execute permission counts. "" when none is found or the name holds a "/".
std::string FindExecutableOnPath(const std::string& name);

// The real path of this program's file (/proc/self/exe resolved); "" when unknown.
std::string GetProgramPath();

// The folder of this program's file (/proc/self/exe), with a trailing "/"; "" when unknown.
std::string GetProgramFolder();

// The wall-clock time at static start-up, read from the coarse clock that file time
// stamps come from, so a file written after start-up is never dated before it.
std::chrono::system_clock::time_point GetProcessStartTime();
