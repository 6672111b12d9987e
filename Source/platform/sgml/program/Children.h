// What the server does with the processes it starts: their start-up inside the sandbox,
// reading their stream up to the time limit and the cap, and reaping them.
#pragma once

#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

#include "platform/sgml/SgmlWire.h"

namespace sgml_program {

using Clock = std::chrono::steady_clock;

uint32_t MicrosSince(Clock::time_point start);

// In a freshly forked child: SIGKILL when the parent ends, descriptor 0 and 2 on null, 1 on
// out, keep (or -1) moved to 3, every other descriptor closed, the CPU backstop for the time
// limit. Ends the child when its parent is already gone.
void EnterChild(pid_t parent, int null, int out, int keep, uint32_t timeLimitMs);

// Reads the stream from fd until it ends, the deadline passes or the cap is reached; on the
// last two the process pid is killed. Returns Completed, TimeLimit or StreamCap.
SgmlParseOutcome ReadStream(int fd, pid_t pid, Clock::time_point deadline, uint32_t cap, std::string& stream);

// Waits for the child to end (killing it at the deadline) and fills the answer's status,
// detail, peak memory and CPU time; a Completed outcome becomes Failed unless it exited with 0.
void ReapChild(pid_t pid, Clock::time_point deadline, SgmlParseAnswer& answer);

// Fills peak memory and CPU time from a child's resource usage.
void RecordUsage(const rusage& usage, SgmlParseAnswer& answer);

// Fills status and detail from a wait status.
void DescribeStatus(int status, SgmlParseAnswer& answer);

// Resident memory of a process in KiB, 0 when unknown.
uint32_t ResidentKiB(pid_t pid);

} // namespace sgml_program
