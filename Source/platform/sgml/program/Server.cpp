// The serving loop and the fresh parse of a page.
#include "Server.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "Children.h"
#include "Descriptors.h"
#include "KeptDtd.h"
#include "ParseRun.h"

namespace sgml_program {

namespace {

} // namespace

// The answer carries NotRun and the detail; every other field keeps the value a
// default-constructed SgmlParseAnswer has.
SgmlParseAnswer Refusal(std::string detail)
{
    SgmlParseAnswer answer;
    answer.outcome = SgmlParseOutcome::NotRun;
    answer.detail = std::move(detail);
    return answer;
}

Server::Server(std::string problem) : m_problem(std::move(problem))
{
    // Opened once for the whole program and handed both to each fresh parse process and to the
    // pool. A failure only becomes the problem when no earlier sandbox problem was given, so the
    // first reason is the one reported. The pool is made even when the descriptor is -1.
    m_null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (m_null < 0 && m_problem.empty())
        m_problem = "cannot open /dev/null";
    m_pool = std::make_unique<KeptDtdPool>(m_null);
}

Server::~Server() = default;

int Server::Run()
{
    std::string body;
    while (ReadRequest(body, kSgmlRequestMaxSize)) {
        SgmlParseRequest request;
        // The checks run in this order: while the sandbox is not in place every request is refused
        // with that reason, even one that would not decode; only a decoded request has a mode to
        // test.
        SgmlParseAnswer answer = !m_problem.empty() ? Refusal("the parser's sandbox is not in place: " + m_problem)
            : !DecodeSgmlRequest(body, request)     ? Refusal("malformed request")
            : request.mode == SgmlParseMode::Html5  ? Refusal("an HTML5 parse asked of the document type parser")
                                                    : Serve(request);
        std::string frame = EncodeSgmlAnswer(answer);
        // An answer that cannot be written in full ends the loop; Run still returns 0, as it does
        // when descriptor 0 ends.
        if (!WriteExact(1, frame.data(), frame.size()))
            break;
    }
    // The pool is destroyed here, before Run returns, not later when the Server itself is
    // destroyed.
    m_pool.reset();
    return 0;
}

SgmlParseAnswer Server::Serve(const SgmlParseRequest& request)
{
    // The pool answers only when TryParse returns true; otherwise the request falls through to a
    // fresh parse, and only that path reports the pool's resident size.
    if (request.keepDtd) {
        SgmlParseAnswer answer;
        if (m_pool->TryParse(request, answer))
            return answer;
    }
    SgmlParseAnswer answer = ParseFresh(request);
    answer.keptKiB = m_pool->ResidentKiB();
    return answer;
}

SgmlParseAnswer Server::ParseFresh(const SgmlParseRequest& request)
{
    // Both times are taken before the pipe and the fork, so starting the parse process counts
    // against the request's time limit.
    Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + std::chrono::milliseconds(request.timeLimitMs);
    SgmlParseAnswer answer;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return Refusal("cannot make a pipe");
    pid_t server = ::getpid();
    pid_t child = ::fork();
    // In the child the parse writes its stream to descriptor 1; EnterChild receives the pipe's
    // write end, the server's process id and the time limit. Entities are searched for first in
    // the catalogue's folder, then in the copy's folder.
    if (child == 0) {
        EnterChild(server, m_null, output[1], -1, request.timeLimitMs);
        ParseSetup setup;
        setup.mode = request.mode;
        setup.catalogue = request.catalogue;
        setup.searchFolders = {FolderOf(request.catalogue), FolderOf(request.copy)};
        setup.storageId = request.copy;
        setup.warnings = request.warnings;
        StreamApplication application(1);
        ParseAndExit(setup, application);
    }
    ::close(output[1]);
    if (child < 0) {
        ::close(output[0]);
        return Refusal("cannot start a parse process");
    }
    answer.startMicros = MicrosSince(start);
    // The stream is read until end-of-file, the deadline or the cap before the child is reaped, so
    // a child blocked on a full pipe is never waited for while nobody reads.
    answer.outcome = ReadStream(output[0], child, deadline, request.streamCap, answer.stream);
    ::close(output[0]);
    ReapChild(child, deadline, answer);
    answer.wallMicros = MicrosSince(start);
    return answer;
}

} // namespace sgml_program
