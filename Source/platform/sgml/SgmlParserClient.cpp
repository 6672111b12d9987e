// The parser program's client: start, request, answer, restart.
#include "platform/sgml/SgmlParserClient.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes everything; a reader that has gone gives EPIPE here instead of SIGPIPE to the process.
bool WriteWithoutSigpipe(int fd, const std::string& data)
{
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool pending = false;
    {
        sigset_t now;
        sigpending(&now);
        pending = sigismember(&now, SIGPIPE);
    }
    bool ok = true;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!ok && !pending) {
        // Take the SIGPIPE this write raised, so that it is not delivered once unblocked.
        timespec zero{};
        while (::sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

// Longest wait for the answer between two questions to the caller's stop test.
constexpr int64_t kStopPollMs = 50;

// Reads exactly size bytes before the deadline; false at the end of the input, the deadline
// (late) or the caller's stop (stopped).
bool ReadBefore(int fd, char* data, size_t size, Clock::time_point deadline, bool& late,
                const std::function<bool()>& stop, bool& stopped)
{
    while (size > 0) {
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            late = true;
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        int n = ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left + 1, stop ? kStopPollMs : 60000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            continue;
        if (n < 0)
            return false;
        ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

SgmlParseAnswer Failure(SgmlParseOutcome outcome, std::string detail)
{
    SgmlParseAnswer answer;
    answer.outcome = outcome;
    answer.detail = std::move(detail);
    return answer;
}

} // namespace

// One run of the program. It is started from a thread that stays until the run ends: the
// program asks to be killed when the thread that started it ends, and a parse may come from a
// short-lived worker thread.
class SgmlParserClient::Server {
public:
    Server(const std::string& program, SgmlServerKind kind)
    {
        m_thread = std::thread([this, program, kind] {
            PipedProcess started;
            std::vector<std::string> arguments{program, "--parent=" + std::to_string(::getpid())};
            if (kind == SgmlServerKind::Html5)
                arguments.push_back("--html5");
            // LD_BIND_NOW: the program resolves its library calls once at start; lazily, every
            // forked parse would resolve them again and write them into pages it shares with
            // its parent (each such write a copy-on-write fault).
            int error = StartPipedProcess(arguments,
                {"LC_ALL=C", "SP_CHARSET_FIXED=YES", "SP_ENCODING=UTF-8", "LD_BIND_NOW=1"}, started);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_process = started;
            m_error = error;
            m_started = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_stop; });
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~Server()
    {
        if (m_process.toChild >= 0)
            ::close(m_process.toChild);
        if (m_process.fromChild >= 0)
            ::close(m_process.fromChild);
        if (m_process.pid > 0) {
            ::kill(m_process.pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_process.pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    int StartError() const { return m_error; }
    const PipedProcess& Process() const { return m_process; }

    // The end of a program that stopped answering: its exit status or signal, for the log.
    // It closed its output, so it is on its way out; it gets a moment for that.
    std::string HowItEnded()
    {
        int status = 0;
        pid_t pid = m_process.pid;
        if (pid <= 0)
            return "it stopped answering";
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            pollfd ended{pidfd, POLLIN, 0};
            while (::poll(&ended, 1, 500) < 0 && errno == EINTR) {
            }
            ::close(pidfd);
        }
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return "it stopped answering";
        m_process.pid = -1;
        m_endedBySignal = WIFSIGNALED(status);
        if (WIFSIGNALED(status))
            return std::string("it was ended by signal ") + std::to_string(WTERMSIG(status));
        return "it ended with status " + std::to_string(WEXITSTATUS(status));
    }
    // HowItEnded found the program ended by a signal.
    bool EndedBySignal() const { return m_endedBySignal; }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    PipedProcess m_process;
    int m_error = 0;
    bool m_started = false;
    bool m_stop = false;
    bool m_endedBySignal = false;
};

SgmlParserClient::SgmlParserClient(std::string programPath, std::chrono::milliseconds answerMargin,
                                   SgmlServerKind kind)
    : m_program(std::move(programPath)), m_margin(answerMargin), m_kind(kind)
{
    if (m_program.empty())
        m_program = GetProgramFolder() + "quorvale-sgml";
}

SgmlParserClient::~SgmlParserClient() = default;

pid_t SgmlParserClient::ServerId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_server ? m_server->Process().pid : -1;
}

SgmlParseAnswer SgmlParserClient::Parse(const SgmlParseRequest& request, const std::function<bool()>& stopped)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (request.text.size() > kHtml5PageMaxSize)
        return Failure(SgmlParseOutcome::Failed, "the page is larger than the " +
                                                     std::to_string(kHtml5PageMaxSize >> 20) + " MiB an HTML5 parse takes");
    const bool fresh = !m_server;
    if (!m_server) {
        m_server = std::make_unique<Server>(m_program, m_kind);
        if (int error = m_server->StartError(); error != 0) {
            m_server.reset();
            return Failure(SgmlParseOutcome::NotRun, "cannot start the parser program " + m_program + ": " +
                                                         std::strerror(error) + " (errno " + std::to_string(error) + ")");
        }
    }
    const PipedProcess& process = m_server->Process();
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(request.timeLimitMs) + m_margin;
    std::string problem;
    bool late = false;
    bool stop = false;
    bool taken = true;
    SgmlParseAnswer answer;
    unsigned char length[4];
    if (!WriteWithoutSigpipe(process.toChild, EncodeSgmlRequest(request))) {
        problem = "the parser program does not take requests: ";
        taken = false;
    } else if (!ReadBefore(process.fromChild, reinterpret_cast<char*>(length), 4, deadline, late, stopped, stop)) {
        problem = late ? "the parser program did not answer in time" : "the parser program gave no answer: ";
    } else {
        uint32_t size = length[0] | (length[1] << 8) | (length[2] << 16) | (static_cast<uint32_t>(length[3]) << 24);
        std::string body;
        if (size > request.streamCap + kSgmlAnswerOverhead) {
            problem = "the parser program's answer is too large";
        } else {
            body.resize(size);
            if (!ReadBefore(process.fromChild, body.data(), size, deadline, late, stopped, stop))
                problem = late ? "the parser program did not answer in time" : "the parser program's answer is cut short: ";
            else if (!DecodeSgmlAnswer(body, answer))
                problem = "the parser program's answer is malformed";
            else
                return answer;
        }
    }
    if (stop) {
        // Killed with its running parse; the next parse starts it again.
        m_server.reset();
        return Failure(SgmlParseOutcome::Stopped, "the parse was stopped");
    }
    if (!problem.empty() && problem.back() == ' ')
        problem += m_server->HowItEnded();
    // A program started for this very request that crashed before it took the request ran and
    // failed, as one that crashed after it: starting it again would only crash it again. A kept
    // program that no longer takes requests is one that could not be reached: the caller tries a
    // fresh one.
    if (!taken && fresh && m_server->EndedBySignal())
        taken = true;
    m_server.reset();
    return Failure(late ? SgmlParseOutcome::TimeLimit : taken ? SgmlParseOutcome::Failed : SgmlParseOutcome::NotRun,
                   problem);
}
