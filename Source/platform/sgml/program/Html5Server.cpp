// The HTML5 serving loop and its parse.
#include "Html5Server.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "Children.h"
#include "Descriptors.h"
#include "Html5Tree.h"
#include "Server.h"

namespace sgml_program {

namespace {

[[noreturn]] void OutOfMemory()
{
    ::_exit(kHtml5OutOfMemoryStatus);
}

uint64_t CpuMicros(const rusage& usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * uint64_t(1000000) + usage.ru_utime.tv_usec +
        usage.ru_stime.tv_usec;
}

// The CPU time this process may still use: what it used so far and the parse's limit, rounded up
// to whole seconds. Only the soft limit moves; the hard one stays where it was.
void LimitCpuFromNow(uint64_t usedMicros, uint32_t timeLimitMs)
{
    rlimit cpu{};
    if (::getrlimit(RLIMIT_CPU, &cpu) != 0)
        return;
    rlim_t soft = static_cast<rlim_t>(usedMicros / 1000000 + timeLimitMs / 1000 + 2);
    cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? soft : std::min(soft, cpu.rlim_max);
    ::setrlimit(RLIMIT_CPU, &cpu);
}

} // namespace

Html5Server::Html5Server(std::string problem) : m_problem(std::move(problem))
{
    // Page after page needs about the same memory: keep what the last page freed instead of
    // giving it back and faulting it in again (the address-space limit still bounds it).
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int Html5Server::Run()
{
    std::string body;
    while (ReadRequest(body, kSgmlRequestMaxSize + kHtml5PageMaxSize)) {
        SgmlParseRequest request;
        SgmlParseAnswer answer = !m_problem.empty() ? Refusal("the parser's sandbox is not in place: " + m_problem)
            : !DecodeSgmlRequest(body, request)     ? Refusal("malformed request")
            : request.mode != SgmlParseMode::Html5  ? Refusal("a document type parse asked of the HTML5 parser")
                                                    : Serve(request);
        body = std::string();
        std::string frame = EncodeSgmlAnswer(answer);
        if (!WriteExact(1, frame.data(), frame.size()))
            break;
    }
    return 0;
}

SgmlParseAnswer Html5Server::Serve(const SgmlParseRequest& request)
{
    Clock::time_point start = Clock::now();
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    LimitCpuFromNow(CpuMicros(before), request.timeLimitMs);
    SgmlParseAnswer answer;
    answer.exitStatus = 0;
    answer.startMicros = 0;
    Html5TreeOutcome outcome = WriteHtml5Stream(request.text, request.streamCap, answer.stream, OutOfMemory);
    switch (outcome.result) {
    case Html5TreeResult::Complete:
        answer.outcome = SgmlParseOutcome::Completed;
        break;
    case Html5TreeResult::StreamCap:
        answer.outcome = SgmlParseOutcome::StreamCap;
        break;
    case Html5TreeResult::TooDeep:
        answer.outcome = SgmlParseOutcome::Failed;
        answer.detail = "the page nests elements deeper than " + std::to_string(kHtml5MaxNesting) +
            " levels; parsed up to line " + std::to_string(outcome.cutAt.line) + ", column " +
            std::to_string(outcome.cutAt.column);
        break;
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    answer.cpuMicros = static_cast<uint32_t>(std::min<uint64_t>(CpuMicros(after) - CpuMicros(before), UINT32_MAX));
    answer.peakKiB = static_cast<uint32_t>(after.ru_maxrss);
    answer.wallMicros = MicrosSince(start);
    return answer;
}

} // namespace sgml_program
