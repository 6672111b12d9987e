// The serving loop of the parser program started with --html5: one request at a time from
// descriptor 0, each page parsed with the HTML5 tree builder inside this process (no process per
// page: the sandbox is the process's own), the answer on descriptor 1.
//
// Each parse gets the request's time limit as a CPU-time limit on top of what the process has
// used so far (SIGXCPU ends the process), its stream cap, and the process's memory limit; a
// parse that ends the process ends the process, and its client starts a fresh one.
#pragma once

#include <string>

#include "platform/sgml/SgmlWire.h"

namespace sgml_program {

class Html5Server {
public:
    // problem: why the sandbox is not in place; when not empty, every request is refused.
    explicit Html5Server(std::string problem);
    // Serves until descriptor 0 ends; returns the exit status.
    int Run();

private:
    SgmlParseAnswer Serve(const SgmlParseRequest& request);

    std::string m_problem;
};

// The exit status of a parse that could not have the memory it needed.
inline constexpr int kHtml5OutOfMemoryStatus = 4;

} // namespace sgml_program
