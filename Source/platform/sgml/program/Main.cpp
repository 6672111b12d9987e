// quorvale-sgml: the markup parser program. It validates page copies with OpenSP on behalf of
// the markup checker, confined: no network, no other program, only the catalogue's folder and
// the copy's folder to read from, bounded time and memory per parse. Requests come on standard
// input and answers go to standard output (see SgmlWire.h); each parse runs in a process of
// its own, so a page that crashes or exhausts the parser ends only that process.
//
// Started with --html5 it parses pages without a document type definition with the HTML5 tree
// builder instead, page after page inside the one process, under the same confinement; a page
// that crashes or exhausts it ends it, and its client starts a fresh one.
//
// Usage: quorvale-sgml [--html5] [--parent=PID]   (PID: the process expected to have started it)
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Html5Server.h"
#include "Sandbox.h"
#include "Server.h"

int main(int argc, char** argv)
{
    using namespace sgml_program;
    bool html5 = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--html5") == 0) {
            html5 = true;
        } else if (std::strncmp(argv[i], "--parent=", 9) == 0) {
            if (!DieWithParent(static_cast<pid_t>(std::atol(argv[i] + 9))))
                return 1;
        } else {
            return 2;
        }
    }
    CloseDescriptorsFrom(3);
    ResetEnvironment();
    LimitResources();
    std::string problem;
    InstallSyscallFilter(problem);
    // An answer to a client that has gone fails its write and ends the loop.
    std::signal(SIGPIPE, SIG_IGN);
    if (html5)
        return Html5Server(problem).Run();
    Server server(problem);
    return server.Run();
}
