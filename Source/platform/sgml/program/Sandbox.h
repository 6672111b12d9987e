// The confinement of the markup parser program, set up before it reads any page byte.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>

namespace sgml_program {

// Asks for SIGKILL when the parent thread ends, then checks that the parent is still the
// expected process (it may have ended before the request). False when it is not.
bool DieWithParent(pid_t expectedParent);

// Closes every descriptor from `first` up.
void CloseDescriptorsFrom(int first);

// An environment built from nothing: the C locale (the parser's messages in English) and the
// parser reading UTF-8 with a fixed character set. Nothing else the parser would read
// (catalogue and search paths, HTTP settings) is left.
void ResetEnvironment();

// The address space the program may use: 512 MiB for the parses; in a build with
// AddressSanitizer what its shadow and allocator reserved at the start plus twice that and the
// sanitizer's quarantine (RLIM_INFINITY when the space in use cannot be read).
rlim_t AddressSpaceLimit();
// Address space and core dumps; the CPU time limit is set per parse.
void LimitResources();
void LimitCpuSeconds(unsigned seconds);

// A system-call filter under no-new-privileges: creating a socket fails with EACCES, and so do
// execve and execveat; calls of another architecture end the process. False (with the reason)
// when it cannot be installed: then the program must not parse.
bool InstallSyscallFilter(std::string& why);

} // namespace sgml_program
