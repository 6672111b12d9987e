// The serving loop of the parser program: one request at a time from descriptor 0, one parse
// process per request (or one that goes on from a kept document type definition), the answer
// on descriptor 1.
#pragma once

#include <memory>
#include <string>

#include "platform/sgml/SgmlWire.h"

namespace sgml_program {

class KeptDtdPool;

// The answer of a request that is not parsed (outcome NotRun), with why.
SgmlParseAnswer Refusal(std::string detail);

class Server {
public:
    // problem: why the sandbox is not in place; when not empty, every request is refused.
    explicit Server(std::string problem);
    ~Server();
    // Serves until descriptor 0 ends; returns the exit status.
    int Run();

private:
    SgmlParseAnswer Serve(const SgmlParseRequest& request);
    SgmlParseAnswer ParseFresh(const SgmlParseRequest& request);

    std::string m_problem;
    int m_null = -1;
    std::unique_ptr<KeptDtdPool> m_pool;
};

} // namespace sgml_program
