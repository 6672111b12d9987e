// The keeper processes and the server's side of them.
#include "KeptDtd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Children.h"
#include "ParseRun.h"
#include "Sandbox.h"
#include "platform/sgml/SgmlProlog.h"

namespace sgml_program {

namespace {

// Messages between the server and a keeper, one datagram each.
constexpr char kPage = 'P';     // server: parse a page (descriptors: the page at its rest, the output)
// The keeper answers each kPage with kChild once it has forked the page's child, then with kStatus
// once it has reaped it; a keeper that will not park sends kRefused instead, and TryParse treats
// any answer but kChild as a refusal.
constexpr char kChild = 'C';    // keeper: the child's id
constexpr char kStatus = 'S';   // keeper: the child's wait status and resource usage
constexpr char kRefused = 'N';  // keeper: this prolog cannot be kept

// TryParse looks for the declaration only in this many leading bytes of the page, so a longer
// prolog gets a fresh parse; Start writes the prolog into a nonblocking pipe in one write, and a
// short write ends the keeper.
constexpr size_t kMostProlog = 60 * 1024;     // fits in a pipe without blocking
// Every child copies the records held before the fork and sends them first, so ParkOrRefuse
// refuses a prolog that held more than this.
constexpr size_t kMostHeld = 1024 * 1024;     // events held before the fork
// The keeper's parse reads its document from descriptor 3 ("<OSFD>3"); 4 is its end of the control
// socket; 5 keeps the prolog pipe's writer open, so a read past the prolog gets EAGAIN, not end of
// file.
constexpr int kPrologDescriptor = 3;
constexpr int kControlDescriptor = 4;
constexpr int kPrologWriter = 5;

// Sent with two descriptors, the page positioned after its prolog and the output pipe's writer;
// timeLimitMs sets the child's CPU limit, e.g. 2500 ms gives 2 + 5 = 7 seconds.
struct PageMessage {
    char kind;
    uint32_t timeLimitMs;
};

struct ChildMessage {
    char kind;
    pid_t pid;
};

struct StatusMessage {
    char kind;
    int status;
    rusage usage;
};

// Sends data as one datagram with count descriptors (0 to 2, the room in the control buffer) in an
// SCM_RIGHTS message; EINTR is retried, MSG_NOSIGNAL turns a gone peer into a failed send, and
// only a full send counts.
bool SendWithDescriptors(int socket, const void* data, size_t size, const int* fds, int count)
{
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * count);
        std::memcpy(CMSG_DATA(header), fds, sizeof(int) * count);
    }
    ssize_t sent;
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(size);
}

// One datagram of exactly size bytes; received descriptors go to fds (count of them expected).
bool Receive(int socket, void* data, size_t size, int* fds, int count)
{
    iovec part{data, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    // Received descriptors come marked close-on-exec.
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    int received = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        int n = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
        const auto* given = reinterpret_cast<const int*>(CMSG_DATA(header));
        // Descriptors beyond the count expected are closed at once, so none stay open unowned.
        for (int i = 0; i < n; ++i) {
            if (received < count)
                fds[received++] = given[i];
            else
                ::close(given[i]);
        }
    }
    // A short or oversized message, or the wrong number of descriptors, closes every descriptor
    // taken, so the caller owns none on false.
    if (got != static_cast<ssize_t>(size) || received != count) {
        for (int i = 0; i < received; ++i)
            ::close(fds[i]);
        return false;
    }
    return true;
}

// Waits until fd is readable, recomputing the time left on each pass so EINTR never stretches the
// wait; the +1 makes up for the milliseconds cut off by the cast (250.7 ms left polls 251), and
// each poll waits at most 60 s.
bool ReadyBefore(int fd, Clock::time_point deadline)
{
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, POLLIN, 0};
        int n = ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left + 1, 60000)));
        if (n > 0)
            return true;
        // A poll error other than EINTR counts as not ready.
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Where the parser puts endDtd for a prolog: at its closing ">", lines counted at LF and
// columns in characters. False for a prolog with a lone CR, whose lines the parser may count
// otherwise.
bool PrologEnd(const std::string& prolog, SgmlPosition& end)
{
    end = {1, 0};
    for (size_t i = 0; i < prolog.size(); ++i) {
        auto c = static_cast<unsigned char>(prolog[i]);
        if (c == '\r' && (i + 1 >= prolog.size() || prolog[i + 1] != '\n'))
            return false;
        if (c == '\n') {
            ++end.line;
            end.column = 0;
        } else if ((c & 0xC0) != 0x80 && !(i < 3 && c == 0xEF && prolog.compare(0, 3, "\xEF\xBB\xBF") == 0)) {
            ++end.column;
        }
    }
    return true;
}

// The generated system identifier names a file below the catalogue's folder.
bool InsideCatalogueFolder(const std::string& generated, const std::string& catalogue)
{
    // The id must start with exactly the catalogue as its base, then a relative path with no '<'
    // and no ".." part: with catalogue "/c/cat", "<OSFILE SOIBASE='/c/cat'>html/s.dtd" passes,
    // while ".../x.dtd" after a "../" or "/etc/x" does not.
    std::string prefix = "<OSFILE SOIBASE='" + catalogue + "'>";
    if (generated.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string_view path = std::string_view(generated).substr(prefix.size());
    if (path.empty() || path.front() == '/' || path.find('<') != std::string_view::npos)
        return false;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part == "..")
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

// The keeper's part inside endDtd: park when the prolog allows, then fork a child per page.
[[noreturn]] void Refuse(int control)
{
    char refused = kRefused;
    // The send result is ignored: a server that finds the socket closed instead also ends the
    // keeper and refuses the prolog.
    SendWithDescriptors(control, &refused, 1, nullptr, 0);
    ::_exit(0);
}

// Runs inside endDtd of the keeper's parse and never returns there; it returns only in a forked
// child, whose parse goes on into the page. The keeper handles one page at a time, blocking until
// its child ends.
void ParkOrRefuse(StreamApplication& application, const std::string& catalogue, const SgmlPosition& prologEnd)
{
    char probe;
    // The pipe holds exactly the prolog, so EAGAIN here shows the parser has taken all of it and
    // the child's descriptor 3 will continue exactly at the page's rest.
    bool drained = ::read(kPrologDescriptor, &probe, 1) < 0 && errno == EAGAIN;
    // Refuses after any message, without a declaration, with a DTD outside the catalogue's folder,
    // with too many held bytes, or with endDtd anywhere but the prolog's ">".
    if (application.MessagesSoFar() != 0 || !application.SawStartDtd() ||
        !InsideCatalogueFolder(application.GeneratedSystemId(), catalogue) || application.HeldBytes() > kMostHeld ||
        !(application.EndDtdPosition() == prologEnd) || !drained)
        Refuse(kControlDescriptor);
    // Taken before the loop so each child dies with this keeper.
    pid_t keeper = ::getpid();
    for (;;) {
        PageMessage page{};
        int fds[2] = {-1, -1};
        if (!Receive(kControlDescriptor, &page, sizeof page, fds, 2) || page.kind != kPage)
            ::_exit(0); // the server has gone
        pid_t child = ::fork();
        if (child == 0) {
            if (!DieWithParent(keeper))
                ::_exit(1);
            // The output pipe becomes standard output, and the page, which TryParse seeked past
            // its prolog, replaces the prolog pipe at 3, so the parser's next read of its storage
            // gets the page's rest.
            if (::dup2(fds[1], 1) < 0 || ::dup2(fds[0], kPrologDescriptor) < 0)
                ::_exit(1);
            // Closes the control socket, the prolog writer and the received originals.
            CloseDescriptorsFrom(kPrologDescriptor + 1);
            LimitCpuSeconds(page.timeLimitMs / 1000 + 5);
            // Cleared so the child's FinishAndExit writes its end record instead of sending
            // kRefused.
            application.onFinish = nullptr;
            application.ContinueInto(1);
            return; // the parse goes on into the page
        }
        ::close(fds[0]);
        ::close(fds[1]);
        ChildMessage started{kChild, child};
        // A failed fork sends nothing: the keeper exits and the server sees its socket close.
        if (child < 0 || !SendWithDescriptors(kControlDescriptor, &started, sizeof started, nullptr, 0))
            ::_exit(1);
        StatusMessage ended{kStatus, 0, {}};
        // Reaps the child with its resource usage for the server's answer.
        while (::wait4(child, &ended.status, 0, &ended.usage) < 0 && errno == EINTR) {
        }
        if (!SendWithDescriptors(kControlDescriptor, &ended, sizeof ended, nullptr, 0))
            ::_exit(0);
    }
}

} // namespace

// The null descriptor becomes standard input, output and error of every keeper.
KeptDtdPool::KeptDtdPool(int null) : m_null(null) {}

KeptDtdPool::~KeptDtdPool()
{
    // Kills and reaps every keeper still running.
    while (!m_keepers.empty())
        End(m_keepers.begin());
}

uint32_t KeptDtdPool::ResidentKiB() const
{
    uint32_t sum = 0;
    for (const Keeper& keeper : m_keepers)
        sum += sgml_program::ResidentKiB(keeper.pid);
    return sum;
}

// Closes the control socket, kills the keeper and reaps it, retrying on EINTR, before dropping it
// from the list.
void KeptDtdPool::End(std::list<Keeper>::iterator keeper)
{
    ::close(keeper->control);
    ::kill(keeper->pid, SIGKILL);
    int status = 0;
    while (::waitpid(keeper->pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_keepers.erase(keeper);
}

void KeptDtdPool::Refuse(const std::string& key)
{
    // Newest first, at most kRememberedRefusals; the oldest is forgotten, and its prolog may be
    // tried again.
    m_refused.push_front(key);
    if (m_refused.size() > kRememberedRefusals)
        m_refused.pop_back();
}

std::list<KeptDtdPool::Keeper>::iterator KeptDtdPool::Start(
    const SgmlParseRequest& request, const std::string& key, const std::string& prolog)
{
    int control[2];
    // SOCK_SEQPACKET keeps message boundaries, so each Receive takes exactly one message.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0)
        return m_keepers.end();
    pid_t server = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!DieWithParent(server))
            ::_exit(1);
        // The prolog in a pipe whose writer stays open: a read beyond it fails with EAGAIN,
        // which the parser reports, instead of ending the document.
        int prologPipe[2];
        if (::pipe2(prologPipe, O_NONBLOCK) != 0 ||
            ::write(prologPipe[1], prolog.data(), prolog.size()) != static_cast<ssize_t>(prolog.size()))
            ::_exit(1);
        // Each descriptor moves to 10 or above first, so the dup2 calls onto 0 to 5 cannot
        // overwrite one not yet copied.
        int moved[3] = {prologPipe[0], control[1], prologPipe[1]};
        for (int& fd : moved)
            fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        if (::dup2(m_null, 0) < 0 || ::dup2(m_null, 1) < 0 || ::dup2(m_null, 2) < 0 ||
            ::dup2(moved[0], kPrologDescriptor) < 0 || ::dup2(moved[1], kControlDescriptor) < 0 ||
            ::dup2(moved[2], kPrologWriter) < 0)
            ::_exit(1);
        CloseDescriptorsFrom(kPrologWriter + 1);
        LimitCpuSeconds(request.timeLimitMs / 1000 + 5);
        SgmlPosition end;
        // A prolog with a lone CR is refused before any parse.
        if (!PrologEnd(prolog, end))
            sgml_program::Refuse(kControlDescriptor);
        ParseSetup setup;
        setup.mode = request.mode;
        setup.catalogue = request.catalogue;
        setup.searchFolders = {FolderOf(request.catalogue)};
        setup.storageId = "<OSFD>" + std::to_string(kPrologDescriptor);
        setup.warnings = request.warnings;
        // With descriptor -1 every record is held in the buffer until a child sets its output.
        StreamApplication application(-1);
        std::string catalogue = request.catalogue;
        application.onEndDtd = [catalogue, end](StreamApplication& app) { ParkOrRefuse(app, catalogue, end); };
        // Reached only when the parse ends without parking: the keeper sends kRefused and exits.
        application.onFinish = [] { sgml_program::Refuse(kControlDescriptor); };
        ParseAndExit(setup, application);
    }
    ::close(control[1]);
    if (pid < 0) {
        ::close(control[0]);
        return m_keepers.end();
    }
    // Newest at the front; past kKeepers the least recently used, at the back, is ended, never the
    // one just started.
    m_keepers.push_front(Keeper{key, pid, control[0]});
    while (m_keepers.size() > kKeepers)
        End(std::prev(m_keepers.end()));
    return m_keepers.begin();
}

bool KeptDtdPool::TryParse(const SgmlParseRequest& request, SgmlParseAnswer& answer)
{
    Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + std::chrono::milliseconds(request.timeLimitMs);
    // O_NOFOLLOW refuses a copy that is a symbolic link.
    int page = ::open(request.copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (page < 0)
        return false;
    std::string head(kMostProlog, '\0');
    ssize_t got = ::read(page, head.data(), head.size());
    // A failed read leaves an empty head, which has no declaration, so the page gets a fresh
    // parse.
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    std::optional<SgmlDoctype> doctype = ScanSgmlDoctype(head);
    // Only an external identifier without an internal subset can be kept; the seek carries over to
    // the child, since the descriptor it receives shares this file offset.
    if (!doctype || !doctype->externalId || doctype->internalSubset || doctype->end == 0 ||
        ::lseek(page, static_cast<off_t>(doctype->end), SEEK_SET) < 0) {
        ::close(page);
        return false;
    }
    std::string prolog = head.substr(0, doctype->end);
    // Mode, catalogue, warnings and prolog, separated by NUL: mode 1, catalogue "/c/cat" and
    // warning "valid" give "1", NUL, "/c/cat", NUL, "valid,", NUL, then the prolog.
    std::string key = std::to_string(static_cast<int>(request.mode)) + '\0' + request.catalogue + '\0';
    for (const std::string& warning : request.warnings)
        key += warning + ',';
    key += '\0' + prolog;
    if (std::find(m_refused.begin(), m_refused.end(), key) != m_refused.end()) {
        ::close(page);
        return false;
    }
    auto keeper = std::find_if(m_keepers.begin(), m_keepers.end(), [&](const Keeper& k) { return k.key == key; });
    // A known keeper moves to the front as most recently used; Start gives end() when it fails.
    if (keeper == m_keepers.end())
        keeper = Start(request, key, prolog);
    else
        m_keepers.splice(m_keepers.begin(), m_keepers, keeper);
    int output[2];
    if (keeper == m_keepers.end() || ::pipe2(output, O_CLOEXEC) != 0) {
        ::close(page);
        return false;
    }
    PageMessage message{kPage, request.timeLimitMs};
    int fds[2] = {page, output[1]};
    bool sent = SendWithDescriptors(keeper->control, &message, sizeof message, fds, 2);
    ::close(page);
    ::close(output[1]);
    ChildMessage child{};
    // For a new keeper this wait also covers the prolog's parse, all within the page's deadline.
    bool started = sent && ReadyBefore(keeper->control, deadline) &&
        Receive(keeper->control, &child, sizeof child, nullptr, 0) && child.kind == kChild && child.pid > 0;
    if (!started) {
        // Refused, gone, or too slow with its prolog: the page gets a fresh parse.
        ::close(output[0]);
        Refuse(key);
        End(keeper);
        return false;
    }
    answer.keptDtd = true;
    answer.startMicros = MicrosSince(start);
    answer.outcome = ReadStream(output[0], child.pid, deadline, request.streamCap, answer.stream);
    ::close(output[0]);
    // The keeper reaps the child and says how it ended; one that cannot say goes.
    StatusMessage ended{};
    // The status may come up to 2 seconds past the deadline; otherwise the child is killed and the
    // keeper ended.
    if (ReadyBefore(keeper->control, deadline + std::chrono::seconds(2)) &&
        Receive(keeper->control, &ended, sizeof ended, nullptr, 0) && ended.kind == kStatus) {
        RecordUsage(ended.usage, answer);
        DescribeStatus(ended.status, answer);
    } else {
        ::kill(child.pid, SIGKILL);
        End(keeper);
        answer.outcome = SgmlParseOutcome::Failed;
        answer.detail = "the process keeping the document type definition stopped answering";
    }
    answer.wallMicros = MicrosSince(start);
    answer.keptKiB = ResidentKiB();
    return true;
}

} // namespace sgml_program
