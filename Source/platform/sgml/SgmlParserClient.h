// The client of the markup parser program quorvale-sgml, standing in for an OpenSP event
// generator run inside the checker: it sends a parse request for a page copy and returns the
// parse's whole event stream (replay it with ReplaySgmlStream) with its outcome.
//
// One client owns one running program: either the document type parser (a process per page
// inside the program) or the HTML5 parser (pages parsed one after another inside the program
// itself), chosen when the client is made. A checking thread keeps its own clients, so that its
// parses never wait for another thread's.
//
// The program is started on first use, from a thread of this client that lives as long as the
// program (the program ends with the thread that started it), and is killed and started again
// when it dies, answers garbage or does not answer within the parse's time limit plus a margin.
// Every child is reaped. One parse at a time: Parse holds a mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "platform/sgml/SgmlWire.h"

inline constexpr std::chrono::milliseconds kSgmlAnswerMargin{5000};

// Which parser the client's program serves.
enum class SgmlServerKind : uint8_t { DocumentType, Html5 };

class SgmlParserClient {
public:
    // The program's path; empty for quorvale-sgml in this program's folder. The margin is the
    // time the program gets beyond a parse's time limit to answer.
    explicit SgmlParserClient(std::string programPath = {}, std::chrono::milliseconds answerMargin = kSgmlAnswerMargin,
                              SgmlServerKind kind = SgmlServerKind::DocumentType);
    ~SgmlParserClient();
    SgmlParserClient(const SgmlParserClient&) = delete;
    SgmlParserClient& operator=(const SgmlParserClient&) = delete;

    // Never throws for the program's failures: a program that cannot be started or does not
    // take the request gives the outcome NotRun with a detail; one that dies or answers
    // garbage after it took the request, Failed; one that does not answer in time, TimeLimit.
    // The stream then holds nothing. An HTML5 page larger than kHtml5PageMaxSize is not sent
    // (Failed). stopped, when given, is asked while the answer is awaited: once it says true the
    // program is killed (with the parse it runs) and the outcome is Stopped.
    SgmlParseAnswer Parse(const SgmlParseRequest& request, const std::function<bool()>& stopped = {});

    SgmlServerKind Kind() const { return m_kind; }

    // The serving program's process id, -1 when none runs (for memory figures).
    pid_t ServerId() const;

private:
    class Server;

    std::string m_program;
    std::chrono::milliseconds m_margin;
    SgmlServerKind m_kind;
    mutable std::mutex m_mutex;
    std::unique_ptr<Server> m_server;
};
