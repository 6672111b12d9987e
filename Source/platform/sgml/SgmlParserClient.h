// The client of the markup parser program quorvale-sgml, standing in for an OpenSP event
// generator run inside the checker: it sends a parse request for a page copy and returns the
// parse's whole event stream (replay it with ReplaySgmlStream) with its outcome.
//
// The program is started on first use, from a thread of this client that lives as long as the
// program (the program ends with the thread that started it), and is killed and started again
// when it dies, answers garbage or does not answer within the parse's time limit plus a margin.
// Every child is reaped. One parse at a time: Parse holds a mutex.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "platform/sgml/SgmlWire.h"

inline constexpr std::chrono::milliseconds kSgmlAnswerMargin{5000};

class SgmlParserClient {
public:
    // The program's path; empty for quorvale-sgml in this program's folder. The margin is the
    // time the program gets beyond a parse's time limit to answer.
    explicit SgmlParserClient(std::string programPath = {}, std::chrono::milliseconds answerMargin = kSgmlAnswerMargin);
    ~SgmlParserClient();
    SgmlParserClient(const SgmlParserClient&) = delete;
    SgmlParserClient& operator=(const SgmlParserClient&) = delete;

    // Never throws for the program's failures: a program that cannot be started, dies or
    // answers garbage gives the outcome Failed with a detail; one that does not answer in
    // time gives TimeLimit. The stream then holds nothing.
    SgmlParseAnswer Parse(const SgmlParseRequest& request);

    // The serving program's process id, -1 when none runs (for memory figures).
    pid_t ServerId() const;

private:
    class Server;

    std::string m_program;
    std::chrono::milliseconds m_margin;
    mutable std::mutex m_mutex;
    std::unique_ptr<Server> m_server;
};
