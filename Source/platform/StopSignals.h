// The stop of an unattended run by SIGTERM, SIGINT or SIGHUP: the first signal sets a flag and
// writes one byte to a non-blocking self-pipe whose read end the user-interface thread watches;
// a second one ends the process at once with the given status (saves only ever rename a
// complete file, so nothing half-written is left). SIGPIPE is left as it is.
#pragma once

// Installs the handlers; false (errno set) when the pipe or a handler cannot be made. Calling it
// again does nothing.
bool InstallStopSignals(int secondSignalStatus);
// The read end of the self-pipe (-1 before InstallStopSignals); readable after a signal.
int GetStopSignalFd();
// Whether a stop signal arrived.
bool StopSignalReceived();
// Reads what the pipe holds (after the watcher woke).
void DrainStopSignalFd();
